#!/usr/bin/env python3
"""Checks of the Windows Installer package that need no Windows, run by ctest:

    package_checks.py reproducible --make-msi make_msi.py --arguments FILE --package BUILT.msi
                                   --work DIR
    package_checks.py signed --make-msi make_msi.py --arguments FILE --package BUILT.msi --work DIR
                             --openssl openssl --osslsigncode osslsigncode

reproducible: the package is built again from the build's own files (the
arguments file the build made it from), twice, in two folders (one with
spaces in its name), a second apart, in other time zones, once with
SOURCE_DATE_EPOCH at the last commit's time and once without it: the two
are the same byte for byte. A third, at another SOURCE_DATE_EPOCH, differs,
and carries that time. The programs the build linked carry no time stamp.
(The build's own package is not compared: a commit since the last build
gives it another time.)

signed: a throwaway certificate authority and a code-signing certificate
made with openssl sign the package and its files; osslsigncode verifies
each against that authority, and not against another one.
"""
import argparse
import os
import shutil
import struct
import subprocess
import sys
import time


class Failure(Exception):
    pass


def run(command, env=None, check=True):
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, env=env)
    if check and done.returncode != 0:
        raise Failure("%s failed (%d):\n%s" % (" ".join(command), done.returncode, done.stdout))
    return done


def arguments(path):
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    return {lines[i]: lines[i + 1] for i in range(0, len(lines) - 1, 2) if lines[i].startswith("--")}


def build(args, work, env, extra=()):
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    out = os.path.join(work, "CorvaneVel.msi")
    run([sys.executable, args.make_msi, "@" + args.arguments, "--work", os.path.join(work, "work"), "--out", out,
         *extra], env=env)
    return out


def read(path):
    with open(path, "rb") as f:
        return f.read()


def pe_time_stamps(path):
    """The time stamps of a PE file's header and of its export table (None without one)."""
    data = read(path)
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise Failure(f"{path} is not a PE file")
    header = struct.unpack_from("<I", data, pe + 8)[0]
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + (96 if magic == 0x10B else 112)
    export_rva, export_size = struct.unpack_from("<II", data, directories)
    if export_size == 0:
        return header, None
    sections = optional + struct.unpack_from("<H", data, pe + 20)[0]
    for i in range(struct.unpack_from("<H", data, pe + 6)[0]):
        _, size, rva, raw_size, raw = struct.unpack_from("<8sIIII", data, sections + 40 * i)
        if rva <= export_rva < rva + max(size, raw_size):
            return header, struct.unpack_from("<I", data, raw + export_rva - rva + 4)[0]
    raise Failure(f"{path}: the export table is in no section")


def summary_dates(msiinfo, package):
    rows = run([msiinfo, "export", package, "_SummaryInformation"]).stdout.splitlines()
    return sorted(r.rstrip("\r") for r in rows if r.startswith(("12\t", "13\t")))


def reproducible(args):
    given = arguments(args.arguments)
    commit = run(["git", "-C", given["--source-dir"], "log", "-1", "--format=%ct"]).stdout.strip()
    if not commit.isdigit():
        raise Failure("no commit to take the time from")
    plain = {k: v for k, v in os.environ.items() if k != "SOURCE_DATE_EPOCH"}
    failures = []

    first = build(args, os.path.join(args.work, "a"), dict(plain, TZ="Pacific/Auckland"))
    time.sleep(1.1)
    second = build(args, os.path.join(args.work, "b folder with spaces"),
                   dict(plain, TZ="America/New_York", SOURCE_DATE_EPOCH=commit))
    if read(first) != read(second):
        failures.append("two builds of the package from the same files differ (or the time without "
                        "SOURCE_DATE_EPOCH is not the last commit's)")

    later = str(int(commit) + 86400)
    third = build(args, os.path.join(args.work, "c"), dict(plain, SOURCE_DATE_EPOCH=later))
    if read(third) == read(first):
        failures.append("a package of another SOURCE_DATE_EPOCH is the same")
    stamp = time.strftime("%Y/%m/%d %H:%M:%S", time.gmtime(int(later)))
    if summary_dates(given["--msiinfo"], third) != ["12\t" + stamp, "13\t" + stamp]:
        failures.append(f"the summary information's dates are not {stamp}: {summary_dates(given['--msiinfo'], third)}")

    # The build links without time stamps; the package's copies carry the commit's.
    for option in ("--dll", "--velctl", "--sample-ops", "--key-push", "--on-screen", "--setup"):
        linked = given[option]
        header, exports = pe_time_stamps(linked)
        if header != 0 or exports not in (None, 0):
            failures.append(f"{linked} carries the time stamps {header:#x}, {exports}")
        staged = [os.path.join(top, n) for top, _, names in os.walk(os.path.join(args.work, "a", "work", "payload"))
                  for n in names if n == os.path.basename(linked)]
        if len(staged) != 1 or pe_time_stamps(staged[0])[0] != int(commit):
            failures.append(f"the package's copy of {os.path.basename(linked)} does not carry the commit's time")
    return failures


def signed(args):
    failures = []
    work = args.work
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    config = os.path.join(work, "certificates.cnf")
    with open(config, "w", encoding="utf-8") as f:
        f.write("[req]\ndistinguished_name = dn\nprompt = no\n[dn]\nCN = Vel throwaway test CA\n"
                "[ca]\nbasicConstraints = critical, CA:true\nkeyUsage = critical, keyCertSign, cRLSign\n"
                "subjectKeyIdentifier = hash\n"
                "[signer]\nbasicConstraints = critical, CA:false\nkeyUsage = critical, digitalSignature\n"
                "extendedKeyUsage = codeSigning\nsubjectKeyIdentifier = hash\nauthorityKeyIdentifier = keyid\n")

    def path(name):
        return os.path.join(work, name)

    for ca in ("ca", "other-ca"):
        run([args.openssl, "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", path(ca + ".key"),
             "-out", path(ca + ".pem"), "-days", "2", "-config", config, "-extensions", "ca"])
    run([args.openssl, "req", "-newkey", "rsa:2048", "-nodes", "-keyout", path("signer.key"), "-out",
         path("signer.csr"), "-subj", "/CN=Corvane Vel throwaway signer"])
    run([args.openssl, "x509", "-req", "-in", path("signer.csr"), "-CA", path("ca.pem"), "-CAkey", path("ca.key"),
         "-CAcreateserial", "-out", path("signer.pem"), "-days", "2", "-extfile", config, "-extensions", "signer"])
    with open(path("password"), "w", encoding="utf-8") as f:
        f.write("a throwaway password\n")
    run([args.openssl, "pkcs12", "-export", "-inkey", path("signer.key"), "-in", path("signer.pem"), "-certfile",
         path("ca.pem"), "-out", path("signer.p12"), "-passout", "file:" + path("password")])

    package = build(args, path("package"), dict(os.environ),
                    ["--sign-pkcs12", path("signer.p12"), "--sign-password-file", path("password"),
                     "--osslsigncode", args.osslsigncode])
    payload = os.path.join(path("package"), "work", "payload")
    files = sorted(os.path.join(top, n) for top, _, names in os.walk(payload) for n in names
                   if n.lower().endswith((".dll", ".exe")))
    if len(files) != 6:
        failures.append(f"six programs and libraries expected in the package, found {files}")

    def verify(target, ca):
        done = run([args.osslsigncode, "verify", "-CAfile", path(ca), "-in", target], check=False)
        return done.returncode == 0 and "Signature verification: ok" in done.stdout, done.stdout

    for target in files + [package]:
        ok, said = verify(target, "ca.pem")
        if not ok:
            failures.append(f"{target} does not verify against the throwaway authority:\n{said}")
        ok, _ = verify(target, "other-ca.pem")
        if ok:
            failures.append(f"{target} verifies against an authority that did not sign it")
    if not args.signed:
        ok, _ = verify(args.package, "ca.pem")
        if ok:
            failures.append(f"the build's unsigned {args.package} verifies")
    # Still a package, whose files keep their versions.
    rows = run([arguments(args.arguments)["--msiinfo"], "export", package, "File"]).stdout.splitlines()[3:]
    if not rows or any(r.split("\t")[2].lower().endswith((".dll", ".exe")) and not r.split("\t")[4] for r in rows):
        failures.append("the signed package's File table lost its versions")
    return failures


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("check", choices=("reproducible", "signed"))
    for option in ("make-msi", "arguments", "package", "work"):
        parser.add_argument("--" + option, required=True)
    parser.add_argument("--openssl", default="openssl")
    parser.add_argument("--osslsigncode", default="osslsigncode")
    parser.add_argument("--signed", action="store_true", help="the build signs its package")
    args = parser.parse_args()
    try:
        failures = reproducible(args) if args.check == "reproducible" else signed(args)
    except Failure as failure:
        failures = [str(failure)]
    for failure in failures:
        print("package_checks: " + failure, file=sys.stderr)
    if not failures:
        print(f"package_checks: {args.check}: ok")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
