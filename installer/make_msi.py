#!/usr/bin/env python3
"""Builds the Windows Installer package of Corvane Vel with wixl.

    make_msi.py --wxs Vel.wxs --version 1.0.0.1 --product-code {...}
                --dll VELSERVICE.dll --velctl velctl.exe --sample-ops SampleOps.dll
                --key-push KeyPush.dll --on-screen VelOv.exe --setup VelSetup.dll
                --reg sample-product.reg --idl VELSERVICE.idl
                --install-lookup src/host/install_lookup.h --docs docs
                --work DIR --wixl wixl --msibuild msibuild --msiinfo msiinfo
                --strip i686-w64-mingw32-strip [--source-dir DIR]
                [--sign-pkcs12 FILE --sign-password-file FILE --osslsigncode osslsigncode]
                --out CorvaneVel-1.0.0.1.msi
    make_msi.py @ARGUMENTS --work DIR --out CorvaneVel-1.0.0.1.msi

Every program and library in the package carries a version block made from
the project's version, which must be the one given (--version); the
package's File table gives each file the version of its block, by which
Windows Installer decides whether to replace it.

The package is the same, byte for byte, for the same inputs, wherever and
whenever it is built. Its time is SOURCE_DATE_EPOCH (from the environment),
else the time of the last commit of --source-dir, else 1980-01-01: the
programs are stripped with that time in their headers, the cabinet's files
carry it, and the summary information's dates are it. The ProductCode is
given (installer/msi.cmake makes it from the version); the PackageCode is
made from the package's content.

With --sign-pkcs12 and --sign-password-file, the programs, the libraries
and the package itself are signed with osslsigncode (a signed package is
not reproducible: a signature carries its own time).

The Samples feature's sample action libraries and Global action database
come from the sample product's registry file: one copy of the sample
library under each library name its actions give, and every value of its
Global action database. The Documentation component holds the pages of
--docs, the help link of Programs and Features.
"""
import argparse
import calendar
import hashlib
import os
import re
import struct
import subprocess
import sys
import time
import uuid

# The root under which the sample registry file keeps the Global action database.
ACTIONS_ROOT = "HKEY_LOCAL_MACHINE\\Software\\Corvane\\Corvane Vel\\Schemes\\"
# Component GUIDs of the generated components are made from their names in
# this namespace, so that they stay the same in every version of the package.
COMPONENT_NAMESPACE = uuid.UUID("5E4DA83F-E452-4389-B967-72F8A8ABA0AE")
# The Global action database's one component, and the documentation's.
SAMPLE_ACTIONS_GUID = "{B9418448-24D3-4F30-B2FE-2B21B4C00B08}"
DOCUMENTATION_GUID = "{7D0E3F52-91B4-4C8A-A6E2-5B1F0C3D9A47}"
# Windows Installer's cabinets and the summary information start in 1980.
EARLIEST_TIME = 315532800
PLACEHOLDER_CODE = "{00000000-0000-0000-0000-000000000000}"


class Failure(Exception):
    pass


def file_version(path):
    """The four numbers of the fixed part of a PE file's version block."""
    with open(path, "rb") as f:
        data = f.read()
    key = "VS_VERSION_INFO".encode("utf-16-le") + b"\0\0"
    at = data.find(key)
    if at < 0:
        raise Failure(f"{path} has no version block")
    # VS_FIXEDFILEINFO follows the key, aligned to 32 bits.
    fixed = (at + len(key) + 3) & ~3
    signature, _, ms, ls = struct.unpack_from("<4I", data, fixed)
    if signature != 0xFEEF04BD:
        raise Failure(f"{path}: the version block has no fixed part")
    return (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)


def parse_version(text):
    numbers = tuple(int(n) for n in text.split("."))
    if len(numbers) != 4:
        raise Failure(f"version {text}: four numbers expected")
    major, minor, build, _ = numbers
    # Windows Installer's limits; it compares the first three fields only.
    if major > 255 or minor > 255 or build > 65535:
        raise Failure("version %s is beyond Windows Installer's 255.255.65535" % text)
    return numbers


def reg_text(quoted, where):
    """The text of a .reg file's quoted string, its escapes undone."""
    if len(quoted) < 2 or quoted[0] != '"' or quoted[-1] != '"':
        raise Failure(f"{where}: not a quoted text: {quoted}")
    out, i, body = [], 0, quoted[1:-1]
    while i < len(body):
        c = body[i]
        if c == "\\":
            if i + 1 >= len(body) or body[i + 1] not in '\\"':
                raise Failure(f"{where}: unknown escape in {quoted}")
            out.append(body[i + 1])
            i += 2
            continue
        if c == '"':
            raise Failure(f"{where}: unescaped quote in {quoted}")
        out.append(c)
        i += 1
    return "".join(out)


def read_actions(reg_path):
    """The Global action database of a registry file: [(key, [(name, kind, value)])]."""
    with open(reg_path, encoding="utf-8-sig") as f:
        lines = f.read().splitlines()
    if not lines or lines[0].strip() != "Windows Registry Editor Version 5.00":
        raise Failure(f"{reg_path}: not a registry file of version 5.00")
    keys, current = [], None
    value = re.compile(r'^("(?:[^"\\]|\\.)*")=(.*)$')
    for number, raw in enumerate(lines[1:], start=2):
        line = raw.strip()
        where = f"{reg_path}:{number}"
        if not line or line.startswith(";"):
            continue
        if line.startswith("["):
            if not line.endswith("]"):
                raise Failure(f"{where}: a key line without its closing bracket")
            path = line[1:-1]
            current = None
            if path.startswith(ACTIONS_ROOT):
                current = (path[len("HKEY_LOCAL_MACHINE\\"):], [])
                keys.append(current)
            continue
        if current is None:
            continue
        match = value.match(line)
        if not match:
            raise Failure(f"{where}: a value line this build does not read: {line}")
        name, data = reg_text(match.group(1), where), match.group(2)
        if data.startswith('"'):
            current[1].append((name, "string", reg_text(data, where)))
        elif re.fullmatch(r"dword:[0-9a-fA-F]{8}", data):
            current[1].append((name, "integer", str(int(data[6:], 16))))
        else:
            raise Failure(f"{where}: only texts and dword values are packaged: {line}")
    if not keys:
        raise Failure(f"{reg_path} holds no action under {ACTIONS_ROOT}")
    return keys


def formatted(text):
    """A literal text in a Windows Installer formatted field: brackets and
    braces escaped (wixl itself doubles a leading #)."""
    return "".join("[\\%s]" % c if c in "[]{}" else c for c in text)


def xml(text):
    return (text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;"))


def fragment(lines):
    return "\n".join(['<?xml version="1.0" encoding="utf-8"?>', "<!-- Generated by make_msi.py. -->",
                      '<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">', "  <Fragment>"] + lines +
                     ["  </Fragment>", "</Wix>", ""])


def samples_fragment(keys, sample_library):
    """The Samples feature's generated part: the sample library under each
    name the actions give, and the actions' values; and the File IDs of the
    library's copies."""
    libraries = []
    for _, values in keys:
        for name, kind, data in values:
            if name == "szActionDll" and data.lower() not in (n.lower() for n in libraries):
                libraries.append(data)
    out = ['    <ComponentGroup Id="SampleLibraries" Directory="INSTALLFOLDER">']
    for library in libraries:
        if not re.fullmatch(r"[A-Za-z0-9_.]+", library):
            raise Failure(f"sample library name {library!r}: only a plain file name is packaged")
        ident = "Sample_" + library
        guid = "{%s}" % str(uuid.uuid5(COMPONENT_NAMESPACE, "samples/" + library.lower())).upper()
        out += [f'      <Component Id="{ident}" Guid="{guid}">',
                f'        <File Id="{ident}" Name="{library}" Source="{xml(sample_library)}" KeyPath="yes" />',
                "      </Component>"]
    out += ["    </ComponentGroup>",
            '    <ComponentGroup Id="SampleActions" Directory="INSTALLFOLDER">',
            f'      <Component Id="SampleActions" Guid="{SAMPLE_ACTIONS_GUID}">']
    key_path = ' KeyPath="yes"'
    for key, values in keys:
        for name, kind, data in values:
            out.append(f'        <RegistryValue Root="HKLM" Key="{xml(key)}" Name="{xml(name)}" Type="{kind}" '
                       f'Value="{xml(formatted(data))}"{key_path} />')
            key_path = ""
    out += ["      </Component>", "    </ComponentGroup>"]
    return fragment(out), ["Sample_" + library for library in libraries]


def documentation_fragment(pages, folder):
    """The documentation's pages, README.md (the index) first, in one component."""
    out = ['    <ComponentGroup Id="Documentation" Directory="DocsFolder">',
           f'      <Component Id="Documentation" Guid="{DOCUMENTATION_GUID}">']
    for page in pages:
        if not re.fullmatch(r"[A-Za-z0-9_.-]+\.md", page):
            raise Failure(f"documentation page {page!r}: only plain .md names are packaged")
        key_path = ' KeyPath="yes"' if page == "README.md" else ""
        out.append(f'        <File Id="Doc_{page.replace("-", "_")}" Name="{page}" '
                   f'Source="{xml(folder)}/{page}"{key_path} />')
    out += ["      </Component>", "    </ComponentGroup>"]
    return fragment(out)


def icon(size):
    """One 32-bit image of the product's icon (a white V on a blue tile with
    round corners), as an icon file holds it: the header, the rows from the
    bottom up, the (unused) mask."""
    rows = []
    for y in range(size - 1, -1, -1):
        row = bytearray()
        for x in range(size):
            u, v = (x + 0.5) / size, (y + 0.5) / size
            radius = 0.12
            dx = max(abs(u - 0.5) - (0.5 - radius), 0.0)
            dy = max(abs(v - 0.5) - (0.5 - radius), 0.0)
            stroke = False
            for ax, ay in ((0.22, 0.2), (0.78, 0.2)):
                bx, by = 0.5, 0.82
                t = ((u - ax) * (bx - ax) + (v - ay) * (by - ay)) / ((bx - ax) ** 2 + (by - ay) ** 2)
                t = max(0.0, min(1.0, t))
                stroke = stroke or (u - ax - t * (bx - ax)) ** 2 + (v - ay - t * (by - ay)) ** 2 <= 0.075 ** 2
            if dx * dx + dy * dy > radius * radius:
                row += b"\0\0\0\0"
            elif stroke:
                row += b"\xff\xff\xff\xff"
            else:
                row += bytes((0xB0, 0x60, 0x1E, 0xFF))  # blue, as BGRA
        rows.append(bytes(row))
    mask = b"\0" * (((size + 31) // 32) * 4 * size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, size * size * 4 + len(mask), 0, 0, 0, 0)
    return header + b"".join(rows) + mask


def write_icon(path):
    images = [icon(size) for size in (16, 32, 48)]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, image in zip((16, 32, 48), images):
        out += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    with open(path, "wb") as f:
        f.write(out + b"".join(images))


def read_guid(path, pattern, what):
    with open(path, encoding="utf-8") as f:
        match = re.search(pattern, f.read())
    if not match:
        raise Failure(f"{path}: no {what}")
    return "{%s}" % match.group(1).upper()


GUID = r"\{?([0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12})\}?"


def run(command, cwd=None, env=None, quiet=True):
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, cwd=cwd,
                          env=env)
    # wixl and msibuild say nothing when all is well; wixl ends with 0 after
    # warning of an attribute it does not know, which it leaves out.
    if done.returncode != 0 or (quiet and done.stdout.strip()):
        raise Failure("%s failed (%d):\n%s" % (os.path.basename(command[0]), done.returncode, done.stdout))
    return done.stdout


def source_date_epoch(source_dir):
    """The package's time: SOURCE_DATE_EPOCH, else the last commit's, else 1980."""
    text = os.environ.get("SOURCE_DATE_EPOCH", "")
    if not text and source_dir:
        try:
            text = subprocess.run(["git", "-C", source_dir, "log", "-1", "--format=%ct"], stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, text=True).stdout.strip()
        except OSError:
            text = ""
    if not text:
        return EARLIEST_TIME
    if not text.isdigit():
        raise Failure(f"SOURCE_DATE_EPOCH {text!r} is not a number of seconds")
    return max(int(text), EARLIEST_TIME)


class Signer:
    def __init__(self, args):
        self.pkcs12 = args.sign_pkcs12
        self.password = args.sign_password_file
        self.tool = args.osslsigncode
        if bool(self.pkcs12) != bool(self.password):
            raise Failure("signing takes both --sign-pkcs12 and --sign-password-file")
        if self.pkcs12 and not self.tool:
            raise Failure("signing needs osslsigncode (--osslsigncode)")

    def __bool__(self):
        return bool(self.pkcs12)

    def sign(self, path):
        signed = path + ".signed"
        if os.path.exists(signed):
            os.remove(signed)
        run([self.tool, "sign", "-pkcs12", self.pkcs12, "-readpass", self.password, "-n", "Corvane Vel",
             "-h", "sha256", "-in", path, "-out", signed], quiet=False)
        os.replace(signed, path)


def summary_information(msiinfo, package, revision, epoch):
    """The package's summary information as msibuild imports it, with its
    PackageCode and dates set."""
    rows = run([msiinfo, "export", package, "_SummaryInformation"], quiet=False).splitlines()
    stamp = time.strftime("%Y/%m/%d %H:%M:%S", time.gmtime(epoch))
    out = []
    for row in rows:
        fields = row.rstrip("\r").split("\t")
        if len(fields) == 2 and fields[0] == "9":
            fields[1] = revision
        elif len(fields) == 2 and fields[0] in ("12", "13"):
            fields[1] = stamp
        out.append("\t".join(fields))
    return "\r\n".join(out) + "\r\n"


def main():
    # @FILE reads arguments from FILE, one a line (the build writes one per package).
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0], fromfile_prefix_chars="@")
    for option in ("wxs", "version", "product-code", "dll", "velctl", "sample-ops", "key-push", "on-screen", "setup", "reg", "idl",
                   "install-lookup", "docs", "work", "wixl", "msibuild", "msiinfo", "strip", "out"):
        parser.add_argument("--" + option, required=True)
    for option in ("source-dir", "sign-pkcs12", "sign-password-file", "osslsigncode"):
        parser.add_argument("--" + option, default="")
    args = parser.parse_args()
    numbers = parse_version(args.version)
    version = ".".join(map(str, numbers))
    signer = Signer(args)
    epoch = source_date_epoch(args.source_dir)
    # The tools' dates (the cabinet's DOS dates, the summary information's)
    # are taken in UTC, whatever the build machine's zone.
    env = dict(os.environ, TZ="UTC", SOURCE_DATE_EPOCH=str(epoch))

    upgrade_code = read_guid(args.install_lookup, r"kUpgradeCode\[\]\s*=\s*L\"" + GUID, "kUpgradeCode")
    install_entry = read_guid(args.install_lookup, r"kUninstallKey\[\]\s*=\s*L\"[^\"]*Uninstall\\\\" + GUID,
                              "kUninstallKey")
    libid = read_guid(args.idl, r"uuid\(" + GUID + r"\)[^\]]*\]\s*library\s+VELSERVICE\b", "library VELSERVICE")
    product_code = "{%s}" % str(uuid.UUID(args.product_code)).upper()
    # The package writes the uninstall entry the library reads itself.
    if product_code == install_entry:
        raise Failure("the ProductCode cannot be the uninstall entry's GUID")

    # The package ships the programs without their debugging information,
    # which stays in the build: copies, stripped (with the package's time in
    # their headers), signed when asked, are what wixl packs.
    work = os.path.abspath(args.work)
    payload = os.path.join(work, "payload")
    staged = {}
    for role, path in (("bin", args.dll), ("bin", args.velctl), ("samples", args.sample_ops),
                       ("samples", args.key_push), ("on-screen", args.on_screen), ("setup", args.setup)):
        folder = os.path.join(payload, role)
        os.makedirs(folder, exist_ok=True)
        target = os.path.join(folder, os.path.basename(path))
        if os.path.exists(target):
            os.remove(target)
        run([args.strip, "-o", target, path], env=env)
        if signer:
            signer.sign(target)
        got = ".".join(map(str, file_version(target)))
        if got != version:
            raise Failure(f"{path} carries version {got} in its version block; the package is of version {version}")
        staged[path] = target
    icon_path = os.path.join(payload, "vel.ico")
    write_icon(icon_path)
    docs = os.path.join(payload, "docs")
    os.makedirs(docs, exist_ok=True)
    pages = sorted(n for n in os.listdir(args.docs) if n.endswith(".md"))
    for page in pages:
        with open(os.path.join(args.docs, page), "rb") as f, open(os.path.join(docs, page), "wb") as out:
            out.write(f.read())
    for top, _, names in os.walk(payload):
        for name in names:
            os.utime(os.path.join(top, name), (epoch, epoch))

    # wixl takes the files' sources relative to the folder it runs in.
    def source(path):
        return os.path.relpath(path, work)

    samples, sample_files = samples_fragment(read_actions(args.reg), source(staged[args.sample_ops]))
    fragments = []
    for name, text in (("samples.wxs", samples), ("docs.wxs", documentation_fragment(pages, source(docs)))):
        fragments.append(os.path.join(work, name))
        with open(fragments[-1], "w", encoding="utf-8") as f:
            f.write(text)
    partial = os.path.abspath(args.out) + ".part"
    if os.path.exists(partial):
        os.remove(partial)
    variables = {"Version": version, "ProductCode": product_code, "UpgradeCode": upgrade_code,
                 "InstallEntry": formatted(install_entry), "TypeLibrary": formatted(libid),
                 "Bin": source(os.path.join(payload, "bin")), "Samples": source(os.path.join(payload, "samples")),
                 "OnScreen": source(staged[args.on_screen]), "Setup": source(staged[args.setup]),
                 "Icon": source(icon_path)}
    command = [args.wixl, "-a", "x86"]
    for name, value in variables.items():
        command += ["-D", f"{name}={value}"]
    run(command + ["-o", partial, os.path.abspath(args.wxs)] + fragments, cwd=work, env=env)

    # What wixl leaves out: the earlier releases' row of the Upgrade table
    # takes their installed features over (msidbUpgradeAttributesMigrateFeatures)
    # and includes its maximum, this version (0x100 and 0x200 include the
    # minimum and the maximum); the folder properties a command line gives
    # pass to the installation's server side.
    # (The attributes are part of the row's key: the row is written afresh.)
    for query in ("DELETE FROM `Upgrade` WHERE `ActionProperty` = 'VELEARLIERFOUND'",
                  "INSERT INTO `Upgrade` (`UpgradeCode`, `VersionMin`, `VersionMax`, `Attributes`, `ActionProperty`) "
                  f"VALUES ('{upgrade_code}', '0.0.0', '{version}', 769, 'VELEARLIERFOUND')",
                  "UPDATE `Property` SET `Value` = 'VELEARLIERFOUND;VELLATERFOUND;INSTALLFOLDER' "
                  "WHERE `Property` = 'SecureCustomProperties'"):
        run([args.msibuild, partial, "-q", query], env=env)

    # Each file's version from its block (English, United States, as every
    # block is); Windows Installer keeps hashes for unversioned files only.
    files = {"VELSERVICE.dll": args.dll, "velctl.exe": args.velctl, "KeyPush.dll": args.key_push,
             "VelOv.exe": args.on_screen}
    files.update({ident: args.sample_ops for ident in sample_files})
    for ident, path in sorted(files.items()):
        numbers = ".".join(map(str, file_version(staged[path])))
        for query in (f"UPDATE `File` SET `Version` = '{numbers}', `Language` = '1033' WHERE `File` = '{ident}'",
                      f"DELETE FROM `MsiFileHash` WHERE `File_` = '{ident}'"):
            run([args.msibuild, partial, "-q", query], env=env)
    for row in run([args.msiinfo, "export", partial, "File"], quiet=False).splitlines()[3:]:
        fields = row.rstrip("\r").split("\t")
        if re.search(r"\.(dll|exe)$", fields[2], re.I) and not fields[4]:
            raise Failure(f"the package's file {fields[2]} ({fields[0]}) has no version")

    # The summary information: dates from the package's time, and a
    # PackageCode made from everything else in the package.
    table = os.path.join(work, "_SummaryInformation.idt")
    for step in ("placeholder", "final"):
        if step == "placeholder":
            revision = PLACEHOLDER_CODE
        else:
            with open(partial, "rb") as f:
                digest = hashlib.sha256(f.read()).hexdigest()
            revision = "{%s}" % str(uuid.uuid5(uuid.UUID(upgrade_code), "PackageCode " + digest)).upper()
        with open(table, "w", encoding="utf-8", newline="") as f:
            f.write(summary_information(args.msiinfo, partial, revision, epoch))
        run([args.msibuild, partial, "-i", table], env=env)
    if signer:
        signer.sign(partial)
    os.replace(partial, os.path.abspath(args.out))


if __name__ == "__main__":
    try:
        main()
    except Failure as failure:
        print("make_msi: %s" % failure, file=sys.stderr)
        sys.exit(1)
