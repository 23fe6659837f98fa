#!/usr/bin/env python3
"""A quiet install, a reinstall, a refused downgrade and a quiet uninstall through the
installed uninstall.exe, in a fresh prefix, read back from the disk, `wine reg query` and
lnkinfo."""

import math
import os
import re

import e2e
import setup_args
from e2e import check

args = setup_args.parse()
prefix = e2e.Prefix(args.wine_run, os.path.join(args.work, "prefix"))
entries = setup_args.payload_entries(args.payload_dir)
expected_files = {name: e2e.read(os.path.join(args.payload_dir, name)) for role, name in entries if role != "uninstaller"}
expected_files["uninstall.exe"] = e2e.read(args.uninstaller)
expected_manifest = setup_args.manifest_text(args.version, entries)
folder = prefix.install_dir_win()
program = folder + "\\tessaro-desktop.exe"
uninstaller = folder + "\\uninstall.exe"


def check_installation(what):
    on_disk = e2e.tree(prefix.install_dir())
    check(set(on_disk) == set(expected_files) | {"tessaro-install.txt"},
          f"{what}: the install folder holds {sorted(on_disk)}")
    for name, content in expected_files.items():
        check(on_disk.get(name) == content, f"{what}: {name} differs from the payload's file")
    check(on_disk.get("tessaro-install.txt") == expected_manifest,
          f"{what}: manifest is {on_disk.get('tessaro-install.txt')!r}")

    scheme = prefix.reg_query("Software\\Classes\\tessaro")
    check(scheme == {"": ("REG_SZ", "URL:Tessaro"), "URL Protocol": ("REG_SZ", "")},
          f"{what}: URL protocol key is {scheme}")
    check(prefix.reg_query("Software\\Classes\\tessaro\\DefaultIcon") == {"": ("REG_SZ", program + ",0")},
          f"{what}: DefaultIcon")
    command = prefix.reg_query("Software\\Classes\\tessaro\\shell\\open\\command")
    check(command == {"": ("REG_SZ", f'"{program}" -- "%1"')}, f"{what}: open command is {command}")

    total = sum(len(content) for content in expected_files.values())
    entry = prefix.reg_query("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\app.tessaro.desktop")
    check(entry == {
        "DisplayName": ("REG_SZ", "Tessaro"),
        "DisplayVersion": ("REG_SZ", args.version),
        "DisplayIcon": ("REG_SZ", program + ",0"),
        "InstallLocation": ("REG_SZ", folder),
        "UninstallString": ("REG_SZ", f'"{uninstaller}" --uninstall'),
        "QuietUninstallString": ("REG_SZ", f'"{uninstaller}" --uninstall --quiet'),
        "NoModify": ("REG_DWORD", "0x1"),
        "NoRepair": ("REG_DWORD", "0x1"),
        "EstimatedSize": ("REG_DWORD", hex(math.ceil(total / 1024))),
        "Publisher": ("REG_SZ", "Quillmore"),
    }, f"{what}: uninstall entry is {entry}")

    code, link = e2e.lnkinfo(prefix.programs_dir("Tessaro.lnk"))
    check(code == 0, f"{what}: lnkinfo cannot read Tessaro.lnk")
    check(link.get("Local path") == program, f"{what}: shortcut target is {link.get('Local path')!r}")
    check(link.get("Description") == "Connect to servers over SSH and SFTP",
          f"{what}: shortcut description is {link.get('Description')!r}")
    check("Command line arguments" not in link, f"{what}: the shortcut has arguments")


# A quiet install: exit 0, nothing written, the demo client not started.
code, out, err = prefix.run(args.setup, ["--quiet"])
print("quiet install: exit", code, "stderr", err, flush=True)
check(code == 0 and out == b"" and err == b"", f"quiet install: exit {code}, stdout {out!r}, stderr {err!r}")
check_installation("install")

# A reinstall of the same version replaces every file and leaves no staging or backup file.
code, out, err = prefix.run(args.setup, ["--quiet"])
print("reinstall: exit", code, "stderr", err, flush=True)
check(code == 0 and err == b"", f"reinstall: exit {code}, stderr {err!r}")
check_installation("reinstall")

# A newer installed version is refused with exit code 4 and changes nothing.
manifest_path = prefix.install_dir("tessaro-install.txt")
newer = expected_manifest.replace(f"version {args.version}\n".encode(), b"version 2.0.0\n")
with open(manifest_path, "wb") as f:
    f.write(newer)
before = e2e.tree(prefix.install_dir())
code, out, err = prefix.run(args.setup, ["--quiet"])
print("downgrade: exit", code, "stderr", err, flush=True)
check(code == 4, f"downgrade: exit {code}")
check(err == (f"Tessaro 2.0.0 is installed, which is newer than {args.version}. Nothing was changed. "
              "To go back to an older version, remove Tessaro first.\n").encode(), f"downgrade: stderr {err!r}")
check(e2e.tree(prefix.install_dir()) == before, "downgrade: the install folder changed")
with open(manifest_path, "wb") as f:
    f.write(expected_manifest)

# The quiet uninstall through the installed uninstaller, after the client made its data folder.
os.makedirs(prefix.user_dir("AppData", "Local", "tessaro"), exist_ok=True)
code, out, err = prefix.run(prefix.install_dir("uninstall.exe"), ["--uninstall", "--quiet"])
print("uninstall: exit", code, "stderr", err, flush=True)
check(code == 0, f"uninstall: exit {code}")
check(err == (f"Tessaro has been removed. Your hosts, keys and settings are still in {prefix.user_data_win()}. "
              "Delete that folder if you no longer need them.\n").encode(), f"uninstall: stderr {err!r}")
check(not os.path.exists(prefix.install_dir()), "uninstall: the install folder is still there")
check(not os.path.exists(prefix.programs_dir("Tessaro.lnk")), "uninstall: the shortcut is still there")
for key in ("Software\\Classes\\tessaro", "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\app.tessaro.desktop"):
    check(prefix.reg_query(key) is None, f"uninstall: HKCU\\{key} is still there")
moved = [name for name in os.listdir(prefix.temp_dir()) if re.fullmatch(r"tessaro-uninstall-[0-9]+\.exe", name)]
check(len(moved) == 1, f"uninstall: the temporary folder holds {moved}")
if moved:
    check(e2e.read(prefix.temp_dir(moved[0])) == expected_files["uninstall.exe"],
          "uninstall: the moved uninstaller is not the installed one")

# Checked last: a client that a run starts writes its record only after that run has ended
# (up to seconds later in a fresh prefix). None of the quiet runs above may have started it.
check(not os.path.exists(prefix.temp_dir("tessaro-desktop-runs.txt")), "a quiet run started the client")

prefix.kill()
e2e.finish()
