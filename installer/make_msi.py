#!/usr/bin/env python3
"""Builds the Windows Installer package of Corvane Vel with wixl.

    make_msi.py --wxs Vel.wxs --dll VELSERVICE.dll --velctl velctl.exe
                --samples DIR --on-screen VelOv.exe --reg sample-product.reg
                --idl VELSERVICE.idl --expect-version 1.0.0.1 --work DIR
                --wixl wixl --msibuild msibuild --strip i686-w64-mingw32-strip
                --out CorvaneVel-1.0.0.1.msi

The package's version is the file version in VELSERVICE.dll's version block,
which must be the one the build expects (the project's version, from which
the block is made). The Samples feature's sample action libraries and
Global action database come from the sample product's registry file: one
copy of the sample library under each library name its actions give, and
every value of its Global action database. The programs are packed
without their debugging information. What wixl does not write itself
is added to the package with msibuild: the TypeLib table, with the actions
that register and unregister the type library, and the library's file
version, by which Windows Installer decides whether to replace the file.
"""
import argparse
import os
import re
import struct
import subprocess
import sys
import uuid

# The root under which the sample registry file keeps the Global action database.
ACTIONS_ROOT = "HKEY_LOCAL_MACHINE\\Software\\Corvane\\Corvane Vel\\Schemes\\"
# Component GUIDs of the sample libraries are made from their names in this
# namespace (the package's UpgradeCode), so that they stay the same in every
# version of the package.
COMPONENT_NAMESPACE = uuid.UUID("5E4DA83F-E452-4389-B967-72F8A8ABA0AE")
# The Global action database's one component.
SAMPLE_ACTIONS_GUID = "{B9418448-24D3-4F30-B2FE-2B21B4C00B08}"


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


def product_version(numbers):
    major, minor, build, _ = numbers
    # Windows Installer's limits; it compares the first three fields only.
    if major > 255 or minor > 255 or build > 65535:
        raise Failure("version %s is beyond Windows Installer's 255.255.65535" % ".".join(map(str, numbers)))
    return ".".join(str(n) for n in numbers)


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


def samples_fragment(keys, samples_dir):
    """The Samples feature's generated part: the sample library under each
    name the actions give, and the actions' values."""
    libraries = []
    for _, values in keys:
        for name, kind, data in values:
            if name == "szActionDll" and data.lower() not in (n.lower() for n in libraries):
                libraries.append(data)
    out = ['<?xml version="1.0" encoding="utf-8"?>',
           "<!-- Generated by make_msi.py from the sample product's registry file. -->",
           '<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">', "  <Fragment>",
           '    <ComponentGroup Id="SampleLibraries" Directory="VelFolder">']
    for library in libraries:
        if not re.fullmatch(r"[A-Za-z0-9_.]+", library):
            raise Failure(f"sample library name {library!r}: only a plain file name is packaged")
        ident = "Sample_" + library
        guid = "{%s}" % str(uuid.uuid5(COMPONENT_NAMESPACE, "samples/" + library.lower())).upper()
        out += [f'      <Component Id="{ident}" Guid="{guid}">',
                f'        <File Id="{ident}" Name="{library}" Source="{xml(samples_dir)}/SampleOps.dll" KeyPath="yes" />',
                "      </Component>"]
    out += ["    </ComponentGroup>",
            '    <ComponentGroup Id="SampleActions" Directory="VelFolder">',
            f'      <Component Id="SampleActions" Guid="{SAMPLE_ACTIONS_GUID}">']
    key_path = ' KeyPath="yes"'
    for key, values in keys:
        for name, kind, data in values:
            out.append(f'        <RegistryValue Root="HKLM" Key="{xml(key)}" Name="{xml(name)}" Type="{kind}" '
                       f'Value="{xml(formatted(data))}"{key_path} />')
            key_path = ""
    out += ["      </Component>", "    </ComponentGroup>", "  </Fragment>", "</Wix>", ""]
    return "\n".join(out)


def type_library_id(idl_path):
    with open(idl_path, encoding="utf-8") as f:
        text = f.read()
    match = re.search(r"uuid\(([0-9A-Fa-f-]{36})\)[^\]]*\]\s*library\s+VELSERVICE\b", text)
    if not match:
        raise Failure(f"{idl_path}: no library VELSERVICE with a uuid")
    return "{%s}" % match.group(1).upper()


def run(command, cwd=None):
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, cwd=cwd)
    # wixl and msibuild say nothing when all is well; wixl ends with 0 after
    # warning of an attribute it does not know, which it leaves out.
    if done.returncode != 0 or done.stdout.strip():
        raise Failure("%s failed (%d):\n%s" % (os.path.basename(command[0]), done.returncode, done.stdout))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    for option in ("wxs", "dll", "velctl", "samples", "on-screen", "reg", "idl", "expect-version", "work", "wixl",
                   "msibuild", "strip", "out"):
        parser.add_argument("--" + option, required=True)
    args = parser.parse_args()

    # The package ships the programs without their debugging information,
    # which stays in the build: copies, stripped, are what wixl packs.
    work = os.path.abspath(args.work)
    payload = os.path.join(work, "payload")
    staged = {}
    for role, path in (("bin", args.dll), ("bin", args.velctl), ("samples", os.path.join(args.samples, "SampleOps.dll")),
                       ("samples", os.path.join(args.samples, "KeyPush.dll")), ("on-screen", args.on_screen)):
        folder = os.path.join(payload, role)
        os.makedirs(folder, exist_ok=True)
        target = os.path.join(folder, os.path.basename(path))
        if os.path.exists(target):
            os.remove(target)
        run([args.strip, "-o", target, path])
        staged[path] = target

    numbers = file_version(staged[args.dll])
    version = product_version(numbers)
    if version != args.expect_version:
        raise Failure(f"{args.dll} carries version {version} in its version block; the build expects "
                      f"{args.expect_version}")

    # wixl takes the files' sources relative to the folder it runs in.
    def source(path):
        return os.path.relpath(path, work)

    fragment = os.path.join(work, "samples.wxs")
    with open(fragment, "w", encoding="utf-8") as f:
        f.write(samples_fragment(read_actions(args.reg), source(os.path.join(payload, "samples"))))
    partial = os.path.abspath(args.out) + ".part"
    if os.path.exists(partial):
        os.remove(partial)
    run([args.wixl, "-a", "x86", "-D", "Version=" + version, "-D", "Bin=" + source(os.path.join(payload, "bin")),
         "-D", "Samples=" + source(os.path.join(payload, "samples")), "-D", "OnScreen=" + source(staged[args.on_screen]),
         "-o", partial, os.path.abspath(args.wxs), fragment], cwd=work)

    libid = type_library_id(args.idl)
    # The type library's version 1.0 as the TypeLib table writes it (major
    # in the high byte of the low word); its help folder is the install folder.
    queries = [
        "CREATE TABLE `TypeLib` (`LibID` CHAR(38) NOT NULL, `Language` SHORT NOT NULL, "
        "`Component_` CHAR(72) NOT NULL, `Version` LONG, `Description` CHAR(128) LOCALIZABLE, "
        "`Directory_` CHAR(72), `Feature_` CHAR(38) NOT NULL, `Cost` LONG "
        "PRIMARY KEY `LibID`, `Language`, `Component_`)",
        "INSERT INTO `TypeLib` (`LibID`, `Language`, `Component_`, `Version`, `Description`, `Directory_`, "
        f"`Feature_`) VALUES ('{libid}', 0, 'Library', 256, 'VELSERVICE', 'VelFolder', 'Vel')",
        # At their standard places: unregistered before the files go, registered after they came.
        "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('UnregisterTypeLibraries', 1700)",
        "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('RegisterTypeLibraries', 5500)",
        # The version block's language is English (United States).
        f"UPDATE `File` SET `Version` = '{version}', `Language` = '1033' WHERE `File` = 'VELSERVICE.dll'",
    ]
    for query in queries:
        run([args.msibuild, partial, "-q", query])
    os.replace(partial, os.path.abspath(args.out))


if __name__ == "__main__":
    try:
        main()
    except Failure as failure:
        print("make_msi: %s" % failure, file=sys.stderr)
        sys.exit(1)
