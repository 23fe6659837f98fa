#!/usr/bin/env python3
"""A client with the names real clients ship, under Wine, in a fresh prefix: a runtime library
with "+" in its name, spaces, "@", a leading dot, French and Japanese letters and the longest
path the rules accept install byte for byte from a payload list with those lines; an update
drops some and spells one in other letter case, and the uninstall leaves nothing. The version
block of the 2.3.1 release, read with wrestool, says 2.3.1.0."""

import os
import shutil
import struct
import subprocess

import e2e
import setup_args
from e2e import check

FIRST_VERSION = "2.3.0"
SECOND_VERSION = "2.3.1"

JAPANESE = "ドキュメント/はじめに.txt"
FRENCH = "share/locale/fr/données.txt"
FRENCH_RESPELLED = "share/locale/fr/DONNÉES.TXT"
# 1024 UTF-16 units: three folders of 255, one of 12, and a file name of 243, whose staging
# name is the 255 bytes a host file system takes in one name.
LONGEST = "/".join(["l" * 255, "o" * 255, "n" * 255, "g" * 12, "f" * 239 + ".txt"])

args = setup_args.parse()

# (list line, files it takes with their bytes)
FIRST = [
    ("file libstdc++-6.dll", {"libstdc++-6.dll": b"MZ runtime\x00\x01"}),
    ("file THIRD-PARTY NOTICES.txt  ", {"THIRD-PARTY NOTICES.txt": b"the notices of the runtime\n"}),
    ("tree icons", {"icons/icon@2x.png": b"\x89PNG twice as large"}),
    (f"file {FRENCH}", {FRENCH: "Se connecter\n".encode()}),
    (f"file   {JAPANESE}", {JAPANESE: "接続\n".encode()}),
    ("tree .config", {".config/defaults.ini": b"[defaults]\nport=22\n"}),
    ("file a+b (1).txt", {"a+b (1).txt": b"a copy"}),
    (f"file {LONGEST}", {LONGEST: b"at the limit"}),
]
SECOND = [
    ("file libstdc++-6.dll", {"libstdc++-6.dll": b"MZ runtime, second release"}),
    ("file THIRD-PARTY NOTICES.txt", {"THIRD-PARTY NOTICES.txt": b"the notices of the runtime\n"}),
    (f"file {FRENCH_RESPELLED}", {FRENCH_RESPELLED: "Se connecter à\n".encode()}),
    (f"file {JAPANESE}", {JAPANESE: "接続する\n".encode()}),
    ("tree .config", {".config/defaults.ini": b"[defaults]\nport=2222\n"}),
]


def client_folder(name, lines):
    """The demo client's folder with a release's files and its payload list. Returns the folder
    and the entries (role, path) in payload order, the uninstaller last as the build adds it."""
    folder = os.path.join(args.work, name)
    shutil.rmtree(folder, ignore_errors=True)
    shutil.copytree(args.payload_dir, folder)
    entries = setup_args.payload_entries(args.payload_dir)[:-1]
    with open(os.path.join(folder, "payload.list"), "a", encoding="utf-8") as f:
        for line, files in lines:
            f.write(line + "\n")
            for path, content in files.items():
                os.makedirs(os.path.dirname(os.path.join(folder, path)) or folder, exist_ok=True)
                with open(os.path.join(folder, path), "wb") as out:
                    out.write(content)
                entries.append(("file", path))
    return folder, entries + [("uninstaller", "uninstall.exe")]


def run(what, exe, arguments):
    code, out, err = prefix.run(exe, arguments)
    print(f"{what}: exit {code}, stderr {err!r}", flush=True)
    return code, err


def version_block(executable):
    """The fixed file and product versions of an executable's version block, read from the
    resource that wrestool extracts: VS_FIXEDFILEINFO after its signature FEEF04BD."""
    resource = subprocess.run(["wrestool", "-x", "--raw", "-t", "16", executable], check=True,
                              stdout=subprocess.PIPE).stdout
    at = resource.find(struct.pack("<I", 0xFEEF04BD))
    if at < 0:
        return None
    _, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", resource, at)
    as_text = lambda ms, ls: f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"
    return as_text(file_ms, file_ls), as_text(product_ms, product_ls)


first_folder, first_entries = client_folder("first-client", FIRST)
first_setup, first_uninstaller = setup_args.build_release_setup(args, FIRST_VERSION, f"{first_folder}/payload.list")
second_folder, second_entries = client_folder("second-client", SECOND)
second_setup, second_uninstaller = setup_args.build_release_setup(args, SECOND_VERSION,
                                                                  f"{second_folder}/payload.list")

second_uninstaller_file = os.path.join(args.work, "uninstall-2.3.1.exe")
with open(second_uninstaller_file, "wb") as f:
    f.write(second_uninstaller)
for executable in (second_setup, second_uninstaller_file):
    block = version_block(executable)
    check(block == ("2.3.1.0", "2.3.1.0"), f"{os.path.basename(executable)}: the version block says {block}")
check(version_block(first_setup) == ("2.3.0.0", "2.3.0.0"), f"the 2.3.0 setup's version block says "
      f"{version_block(first_setup)}")

prefix = e2e.Prefix(args.wine_run, os.path.join(args.work, "prefix"))
uninstaller = prefix.install_dir("uninstall.exe")


def install_quietly(what, setup, version, folder, entries, carried_uninstaller):
    """Runs setup --quiet, which must end with 0 and leave exactly the release's files."""
    code, err = run(what, setup, ["--quiet"])
    check(code == 0 and err == b"", f"{what}: exit {code}")
    setup_args.check_installation(prefix.install_dir(), what,
                                  setup_args.installed_files(version, folder, entries, carried_uninstaller), entries)


install_quietly("first install", first_setup, FIRST_VERSION, first_folder, first_entries, first_uninstaller)
install_quietly("update", second_setup, SECOND_VERSION, second_folder, second_entries, second_uninstaller)
french_folder = os.listdir(prefix.install_dir("share", "locale", "fr"))
check(french_folder == ["DONNÉES.TXT"], f"update: the French folder holds {french_folder}")

code, err = run("uninstall", uninstaller, ["--uninstall", "--quiet"])
check(code == 0, f"uninstall: exit {code}")
left = setup_args.folders_on_disk(prefix.install_dir()) if os.path.exists(prefix.install_dir()) else ""
check(not os.path.exists(prefix.install_dir()), f"uninstall: left {left}")

prefix.kill()
e2e.finish()
