#!/usr/bin/env python3
"""What real install folders hold under Wine, in a fresh prefix: the installed program and
the manifest made read-only with attrib, then a reinstall and an uninstall; a file that
another process holds without sharing for two seconds, during a reinstall and during an
uninstall; a folder that stands where the manifest belongs."""

import os
import shutil

import e2e
import setup_args
from e2e import check

HOLD_SECONDS = 2.0

args = setup_args.parse()
prefix = e2e.Prefix(args.wine_run, os.path.join(args.work, "prefix"))
entries = setup_args.payload_entries(args.payload_dir)
installed_names = sorted([name for _, name in entries] + ["tessaro-install.txt"])
expected_manifest = setup_args.manifest_text(args.version, entries)
uninstall_key = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\app.tessaro.desktop"
folder = prefix.install_dir_win()


def registrations():
    return (prefix.reg_query("Software\\Classes\\tessaro"), prefix.reg_query(uninstall_key))


def install(what):
    code, out, err = prefix.run(args.setup, ["--quiet"])
    print(f"{what}: exit", code, "stderr", err, flush=True)
    check(code == 0 and err == b"", f"{what}: exit {code}, stderr {err!r}")
    on_disk = e2e.tree(prefix.install_dir())
    check(sorted(on_disk) == installed_names, f"{what}: the install folder holds {sorted(on_disk)}")
    check(on_disk.get("tessaro-install.txt") == expected_manifest, f"{what}: the manifest differs")
    check(all(registrations()), f"{what}: registrations missing")


def uninstall(what):
    code, out, err = prefix.run(prefix.install_dir("uninstall.exe"), ["--uninstall", "--quiet"])
    print(f"{what}: exit", code, "stderr", err, flush=True)
    check(code == 0 and err.startswith(b"Tessaro has been removed."), f"{what}: exit {code}, stderr {err!r}")
    check(not os.path.exists(prefix.install_dir()), f"{what}: left {sorted(e2e.tree(prefix.install_dir()))}")
    check(registrations() == (None, None), f"{what}: registrations left")
    check(not os.path.exists(prefix.programs_dir("Tessaro.lnk")), f"{what}: the shortcut is left")


def attrib_read_only(name):
    code, out, err = prefix.run_cmd(["cmd", "/c", "attrib", "+r", f"{folder}\\{name}"])
    check(code == 0, f"attrib +r {name}: exit {code}, {err!r}")


def held_for_a_while(name):
    """The installed file held without sharing for HOLD_SECONDS."""
    return e2e.Hold(prefix, args.hold_file, f"{folder}\\{name}", HOLD_SECONDS)


# Read-only program and manifest, as sync tools and archive extractors leave them.
install("first install")
attrib_read_only("tessaro-desktop.exe")
attrib_read_only("tessaro-install.txt")
install("reinstall over read-only files")
attrib_read_only("tessaro-desktop.exe")
attrib_read_only("tessaro-install.txt")
uninstall("uninstall of read-only files")

# A scanner or an indexer holds a file for a moment: the setup waits for it.
install("install before the holds")
hold = held_for_a_while("tessaro-desktop.exe")
install("reinstall while the program is held for a moment")
hold.released()
hold = held_for_a_while("README.txt")
uninstall("uninstall while a file is held for a moment")
hold.released()

# A folder of the user's where the manifest belongs: refused with its name, nothing changed.
os.makedirs(prefix.install_dir("tessaro-install.txt"))
with open(prefix.install_dir("tessaro-install.txt", "mine.txt"), "wb") as f:
    f.write(b"the user's")
before = e2e.tree(prefix.install_dir())
code, out, err = prefix.run(args.setup, ["--quiet"])
print("install beside a folder at the manifest's name: exit", code, "stderr", err, flush=True)
expected_err = (f"Tessaro could not be installed: folder {folder}\\tessaro-install.txt stands where a file of "
                "the installation belongs\n").encode()
check(code == 1 and err == expected_err, f"folder at the manifest's name: exit {code}, stderr {err!r}")
check(e2e.tree(prefix.install_dir()) == before, "folder at the manifest's name: the install folder changed")
check(sorted(os.listdir(prefix.install_dir())) == ["tessaro-install.txt"],
      f"folder at the manifest's name: left {sorted(os.listdir(prefix.install_dir()))}")
check(registrations() == (None, None), "folder at the manifest's name: registry written")
check(not os.path.exists(prefix.programs_dir("Tessaro.lnk")), "folder at the manifest's name: shortcut made")
# Once the user has moved it, install and uninstall leave nothing.
shutil.rmtree(prefix.install_dir("tessaro-install.txt"))
install("install once the folder is gone")
uninstall("uninstall once the folder is gone")

prefix.kill()
e2e.finish()
