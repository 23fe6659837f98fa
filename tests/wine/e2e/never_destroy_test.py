#!/usr/bin/env python3
"""What a run must never destroy, in a fresh prefix with the real executables: `--log` at the
manifest, in a busy run and in a plain one, leaves the manifest byte for byte; host symbolic
links in the install folder (which Wine shows as plain files, and whose targets its
DeleteFileW deletes) stay with their targets through a reinstall and an uninstall; and the
uninstaller started without --uninstall, as a double click starts it, asks its question."""

import os
import subprocess

import e2e
import setup_args
from e2e import check

args = setup_args.parse()
prefix = e2e.Prefix(args.wine_run, os.path.join(args.work, "prefix"))
uninstall_key = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\app.tessaro.desktop"
manifest_path = prefix.install_dir("tessaro-install.txt")
manifest_win = prefix.install_dir_win() + "\\tessaro-install.txt"
uninstaller = prefix.install_dir("uninstall.exe")
entries = setup_args.payload_entries(args.payload_dir)


def hold_lock():
    helper = prefix.start(args.hold_mutex, ["Local\\app.tessaro.desktop.setup"], stdin=subprocess.PIPE)
    line = helper.stdout.readline()
    check(line.strip() == b"held", f"hold-mutex said {line!r}")
    return helper


def let_go(helper):
    helper.stdin.close()
    helper.wait(timeout=60)


code, out, err = prefix.run(args.setup, ["--quiet"])
check(code == 0 and err == b"", f"install: exit {code}, stderr {err!r}")
manifest = e2e.read(manifest_path)
installed = e2e.tree(prefix.install_dir())

# --log at the manifest while another setup holds the lock: busy, and the manifest untouched.
holder = hold_lock()
for program, arguments in ((args.setup, ["--quiet"]), (uninstaller, ["--uninstall", "--quiet"])):
    code, out, err = prefix.run(program, arguments + ["--log", manifest_win])
    print(f"{os.path.basename(program)} --log at the manifest, busy: exit", code, "stderr", err, flush=True)
    check(code == 5 and err == b"Another setup of Tessaro is running. Wait until it has finished.\n",
          f"{os.path.basename(program)} --log at the manifest, busy: exit {code}, stderr {err!r}")
    check(e2e.read(manifest_path) == manifest, "busy run with --log at the manifest: the manifest changed")
let_go(holder)

# In a plain run the path is refused before anything changes: one line, exit 2.
refusal = f"The log file {manifest_win} would take the place of a file of Tessaro. Nothing was changed.\n".encode()
for program, arguments in ((args.setup, ["--quiet"]), (args.setup, []), (uninstaller, ["--uninstall", "--quiet"])):
    code, out, err = prefix.run(program, arguments + ["--log", manifest_win])
    print(f"{os.path.basename(program)} {arguments} --log at the manifest: exit", code, "stderr", err, flush=True)
    check(code == 2 and err == refusal, f"{arguments} --log at the manifest: exit {code}, stderr {err!r}")
    check(e2e.tree(prefix.install_dir()) == installed, f"{arguments} --log at the manifest: the install folder changed")

# Host symbolic links where the manifest names files: one at a name the payload still carries,
# one at a name that an earlier version had and this one dropped.
precious = os.path.join(args.work, "precious.txt")
kept = os.path.join(args.work, "kept.txt")
for path, text in ((precious, b"the user's own\n"), (kept, b"also the user's\n")):
    with open(path, "wb") as f:
        f.write(text)
carried = entries[2][1]
os.remove(prefix.install_dir(carried))
os.symlink(precious, prefix.install_dir(carried))
with open(manifest_path, "wb") as f:
    f.write(manifest.replace(b"shortcut ", b"file old.dll\nshortcut "))
os.symlink(kept, prefix.install_dir("old.dll"))

code, out, err = prefix.run(args.setup, ["--quiet"])
print("reinstall over a link: exit", code, "stderr", err, flush=True)
expected = (f"Tessaro could not be installed: link {prefix.install_dir_win()}\\{carried} stands where a file of "
            "the installation belongs\n").encode()
check(code == 1 and err == expected, f"reinstall over a link: exit {code}, stderr {err!r}")
check(e2e.read(precious) == b"the user's own\n", "reinstall over a link: the target changed")
check(os.path.islink(prefix.install_dir(carried)), "reinstall over a link: the link is gone")

# The link at the carried name replaced by its file again: the reinstall goes ahead, and its
# cleanup leaves the dropped name's link and target alone.
os.remove(prefix.install_dir(carried))
with open(prefix.install_dir(carried), "wb") as f:
    f.write(installed[carried])
code, out, err = prefix.run(args.setup, ["--quiet"])
print("reinstall with a dropped link: exit", code, "stderr", err, flush=True)
check(code == 0 and err == b"", f"reinstall with a dropped link: exit {code}, stderr {err!r}")
check(e2e.read(kept) == b"also the user's\n", "reinstall with a dropped link: the target changed")
check(os.path.islink(prefix.install_dir("old.dll")), "reinstall with a dropped link: the link is gone")
check(e2e.read(manifest_path) == manifest, "reinstall with a dropped link: the manifest still names it")

# An uninstall leaves a link at a name the manifest names, and its target; the rest goes.
os.remove(prefix.install_dir(carried))
os.symlink(precious, prefix.install_dir(carried))
code, out, err = prefix.run(uninstaller, ["--uninstall", "--quiet"])
print("uninstall with links: exit", code, "stderr", err, flush=True)
check(code == 0, f"uninstall with links: exit {code}, stderr {err!r}")
check(e2e.read(precious) == b"the user's own\n" and e2e.read(kept) == b"also the user's\n",
      "uninstall with links: a target changed")
check(sorted(os.listdir(prefix.install_dir())) == sorted([carried, "old.dll"]),
      f"uninstall with links: the folder holds {sorted(os.listdir(prefix.install_dir()))}")
check(prefix.reg_query(uninstall_key) is None, "uninstall with links: the uninstall entry is still there")
for name in (carried, "old.dll"):
    os.remove(prefix.install_dir(name))
os.rmdir(prefix.install_dir())

# The installed uninstaller started without --uninstall asks its question.
code, out, err = prefix.run(args.setup, ["--quiet"])
check(code == 0 and err == b"", f"install again: exit {code}, stderr {err!r}")
installed = e2e.tree(prefix.install_dir())
# Wine's desktop process, started without a display, would show no box: start afresh on one.
prefix.kill()
with e2e.Display() as display:
    process = prefix.start(uninstaller, [], stdout=subprocess.DEVNULL)
    code = display.answer(process, "Tessaro Setup", "Escape")
    print("double-clicked uninstaller, Escape: exit", code, flush=True)
    check(code == 3, f"double-clicked uninstaller, Escape: exit {code}")
    check(e2e.tree(prefix.install_dir()) == installed, "double-clicked uninstaller, Escape: the install folder changed")

    process = prefix.start(uninstaller, [], stdout=subprocess.DEVNULL)
    question = display.find_window("Tessaro Setup")
    check(question is not None, "double-clicked uninstaller, Return: no question")
    if question:
        display.press(question, "Return")
        check(display.wait_gone(question), "double-clicked uninstaller, Return: the question stayed")
        code = display.answer(process, "Tessaro Setup", "Return")
        print("double-clicked uninstaller, Return: exit", code, flush=True)
        check(code == 0, f"double-clicked uninstaller, Return: exit {code}")
    check(not os.path.exists(prefix.install_dir()), "double-clicked uninstaller: the install folder is still there")

prefix.kill()
e2e.finish()
