#!/usr/bin/env python3
"""What is not the setup's to touch, in a fresh prefix: payload files under the setup's own
names, which the packer refuses; a downloads folder with a file of the manifest's name, where
the setup started with --uninstall deletes nothing; a copy of the uninstaller. Each leaves the
installation as it was. The release uninstaller, which cannot learn the per-user programs
folder under Wine, knows its installation by the uninstall entry and removes it; the installed
uninstaller removes a new installation, leaving a URL registration of a type the setup never
writes."""

import os
import shutil
import subprocess
import tempfile

import e2e
import setup_args
from e2e import check

args = setup_args.parse()
prefix = e2e.Prefix(args.wine_run, os.path.join(args.work, "prefix"))
pack = os.path.join(args.host_bin, "tessaro-pack")
uninstall_key = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\app.tessaro.desktop"
command_key = "Software\\Classes\\tessaro\\shell\\open\\command"
no_installation = b"There is no installation of Tessaro in this folder\n"

# The packer refuses an entry under the manifest's name or a staging or backup name, in any
# letter case, and writes nothing.
with tempfile.TemporaryDirectory() as work:
    shutil.copy(os.path.join(args.payload_dir, "tessaro-desktop.exe"), work)
    for name in ("tessaro-install.txt", "lib.dll.tessaro-new", "LIB.DLL.TESSARO-OLD"):
        with open(os.path.join(work, name), "w") as f:
            f.write("collides\n")
        listing = os.path.join(work, "payload.list")
        with open(listing, "w") as f:
            f.write(f"program tessaro-desktop.exe\nfile {name}\n")
        out = os.path.join(work, "payload.bin")
        result = subprocess.run([pack, "create", out, listing, "uninstaller", args.uninstaller],
                                capture_output=True, text=True)
        print(f"pack {name}: exit {result.returncode}, stderr {result.stderr!r}", flush=True)
        check(result.returncode == 1, f"pack {name}: exit {result.returncode}")
        check(f'{listing}:2: "{name}" is a name the setup keeps for its own files' in result.stderr,
              f"pack {name}: stderr {result.stderr!r}")
        check(not os.path.exists(out), f"pack {name}: wrote {out}")

code, out, err = prefix.run(args.setup, ["--quiet"])
check(code == 0 and err == b"", f"install: exit {code}, stderr {err!r}")
link = prefix.programs_dir("Tessaro.lnk")


def state():
    """Everything an uninstall could touch: the user's files with the shortcut, and the values of
    each registration's key."""
    return e2e.tree(prefix.user_dir()), {key: prefix.reg_query(key) for key in (command_key, uninstall_key)}


def key_changes(key, before, after):
    """What differs in the key between two of its readings: the key itself when it came or went,
    else each value that did, changed or went."""
    if before is None or after is None:
        return [] if before == after else [f"HKCU\\{key} from {before} to {after}"]
    return [f"HKCU\\{key} value {name!r} from {before.get(name)} to {after.get(name)}"
            for name in sorted(set(before) | set(after)) if before.get(name) != after.get(name)]


def changes(before, after):
    """What differs between two states: the files by name and the registry by key and value."""
    (files_before, keys_before), (files_after, keys_after) = before, after
    files = sorted(name for name in set(files_before) | set(files_after)
                   if files_before.get(name) != files_after.get(name))
    keys = [change for key in keys_before for change in key_changes(key, keys_before[key], keys_after[key])]
    return "; ".join(([f"files {files[:6]}"] if files else []) + keys)


def refused(what, program, expected_err=no_installation):
    """Runs program --uninstall --quiet and checks that it refused and changed nothing."""
    before = state()
    code, out, err = prefix.run(program, ["--uninstall", "--quiet"])
    print(f"{what}: exit {code}, stderr {err!r}", flush=True)
    check(code == 1 and err == expected_err, f"{what}: exit {code}, stderr {err!r}")
    after = state()
    check(after == before, f"{what}: changed {changes(before, after)}")


check(os.path.exists(link), "install: no shortcut")

# A browser saved a file of the manifest's name beside the downloaded setup, naming the user's
# files, the Start-menu shortcut and even the setup as its uninstaller.
# Wine links the user's Downloads to the host's home folder: a folder of the prefix's own
# takes the link's place, so that nothing outside the prefix is written.
downloads = prefix.user_dir("Downloads")
if os.path.islink(downloads):
    os.unlink(downloads)
os.makedirs(downloads, exist_ok=True)
shutil.copy(args.setup, os.path.join(downloads, "tessaro-setup.exe"))
for name, content in (("report.pdf", b"the user's report"), ("notes.txt", b"the user's notes")):
    with open(os.path.join(downloads, name), "wb") as f:
        f.write(content)
with open(os.path.join(downloads, "tessaro-install.txt"), "wb") as f:
    f.write(setup_args.manifest_text("1.0.0", [("program", "report.pdf"), ("file", "notes.txt"),
                                               ("uninstaller", "tessaro-setup.exe")]))
refused("the setup in Downloads beside a planted manifest", os.path.join(downloads, "tessaro-setup.exe"))

# A copy of the installed uninstaller is not the one the manifest names.
copy = prefix.install_dir("uninstall-copy.exe")
shutil.copy(prefix.install_dir("uninstall.exe"), copy)
refused("a copy of the uninstaller", copy)
os.remove(copy)

# The release uninstaller asks the shell for the per-user programs folder, which Wine does not
# know, as if the folder had been redirected since the install: the uninstall entry that the
# install wrote names this folder and this uninstaller, so it removes the installation.
installed_uninstaller = e2e.read(prefix.install_dir("uninstall.exe"))
shutil.copy(args.release_uninstaller, prefix.install_dir("uninstall.exe"))
code, out, err = prefix.run(prefix.install_dir("uninstall.exe"), ["--uninstall", "--quiet"])
print("the release uninstaller: exit", code, "stderr", err, flush=True)
check(code == 0, f"the release uninstaller: exit {code}, stderr {err!r}")
check(not os.path.exists(prefix.install_dir()), "the release uninstaller: the install folder is still there")
check(prefix.reg_query(uninstall_key) is None, "the release uninstaller: the uninstall entry is still there")
code, out, err = prefix.run(args.setup, ["--quiet"])
check(code == 0 and err == b"", f"install again: exit {code}, stderr {err!r}")

# Another program registered the URL scheme with an expandable string. Expanded it would name
# the installed client, but the setup never writes that type: it is not ours and stays.
foreign_command = '"%LOCALAPPDATA%\\Programs\\tessaro\\tessaro-desktop.exe" -- "%1"'
subprocess.run(["wine", "reg", "add", "HKCU\\" + command_key, "/ve", "/t", "REG_EXPAND_SZ", "/d", foreign_command,
                "/f"], env=prefix.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
check(prefix.reg_query(command_key) == {"": ("REG_EXPAND_SZ", foreign_command)},
      f"reg add: the command is {prefix.reg_query(command_key)}")

code, out, err = prefix.run(prefix.install_dir("uninstall.exe"), ["--uninstall", "--quiet"])
print("uninstall: exit", code, "stderr", err, flush=True)
check(code == 0, f"uninstall: exit {code}, stderr {err!r}")
check(not os.path.exists(prefix.install_dir()), "uninstall: the install folder is still there")
check(not os.path.exists(link), "uninstall: the shortcut is still there")
check(prefix.reg_query(command_key) == {"": ("REG_EXPAND_SZ", foreign_command)},
      f"uninstall: the foreign command is {prefix.reg_query(command_key)}")
check(prefix.reg_query(uninstall_key) is None, "uninstall: the uninstall entry is still there")
check(sorted(os.listdir(downloads)) == ["notes.txt", "report.pdf", "tessaro-install.txt", "tessaro-setup.exe"],
      f"uninstall: Downloads holds {sorted(os.listdir(downloads))}")

prefix.kill()
e2e.finish()
