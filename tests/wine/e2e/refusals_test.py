#!/usr/bin/env python3
"""What the setup refuses under Wine, in a fresh prefix: the release executable, which
keeps the system's known-folder failure; another setup holding the lock; an installed file
that another process holds open for good, for the install (with and without the Restart
Manager) and for the uninstall."""

import os
import subprocess

import e2e
import setup_args
from e2e import check

args = setup_args.parse()
prefix = e2e.Prefix(args.wine_run, os.path.join(args.work, "prefix"))
uninstall_key = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\app.tessaro.desktop"


def registrations():
    return (prefix.reg_query("Software\\Classes\\tessaro\\shell\\open\\command"), prefix.reg_query(uninstall_key))


def hold(program, argument):
    """Starts a helper that holds something until its standard input ends."""
    helper = prefix.start(program, [argument], stdin=subprocess.PIPE)
    line = helper.stdout.readline()
    check(line.strip() == b"held", f"{os.path.basename(program)} {argument}: said {line!r}")
    return helper


def let_go(helper):
    helper.stdin.close()
    helper.wait(timeout=60)


# The release executable asks the shell for the per-user programs folder, which Wine does
# not know: it ends with the failure message and the system's reason, and changes nothing.
users_before = e2e.tree(prefix.drive_c("users"))
code, out, err = prefix.run(args.release_setup, ["--quiet"])
print("release setup: exit", code, "stderr", err, flush=True)
check(code == 1, f"release setup: exit {code}")
check(err == b"Tessaro could not be installed: Invalid parameter. (os error -2147024809)\n",
      f"release setup: stderr {err!r}")
check(e2e.tree(prefix.drive_c("users")) == users_before, "release setup: files below C:\\users changed")
check(registrations() == (None, None), "release setup: registry written")

code, out, err = prefix.run(args.setup, ["--quiet"])
check(code == 0 and err == b"", f"install: exit {code}, stderr {err!r}")
installed = e2e.tree(prefix.install_dir())
registered = registrations()
check(all(registered), "install: registrations missing")

# Another setup holds the lock: the installer and the uninstaller end with 5 and change nothing.
busy = b"Another setup of Tessaro is running. Wait until it has finished.\n"
holder = hold(args.hold_mutex, "Local\\app.tessaro.desktop.setup")
code, out, err = prefix.run(args.setup, ["--quiet"])
print("install while busy: exit", code, "stderr", err, flush=True)
check(code == 5 and err == busy, f"install while busy: exit {code}, stderr {err!r}")
code, out, err = prefix.run(prefix.install_dir("uninstall.exe"), ["--uninstall", "--quiet"])
print("uninstall while busy: exit", code, "stderr", err, flush=True)
check(code == 5 and err == busy, f"uninstall while busy: exit {code}, stderr {err!r}")
let_go(holder)
check(e2e.tree(prefix.install_dir()) == installed, "while busy: the install folder changed")
check(registrations() == registered, "while busy: the registry changed")

# An installed file held open by another process that the Restart Manager does not report
# (Wine's reports nothing): once the setup has waited for it, the outcome is the in-use one,
# exit 6; the swap is rolled back, the old files intact and no staging or backup file left.
held_file = prefix.install_dir_win() + "\\README.txt"
# Wine's Restart Manager cannot name the holder, and it runs from elsewhere: "another program".
in_use = (held_file + " is in use by another program. Close that program, then start this again.\n").encode()
holder = hold(args.hold_file, held_file)
code, out, err = prefix.run(args.setup, ["--quiet"])
print("install over a held file: exit", code, "stderr", err, flush=True)
check(code == 6 and err == in_use, f"install over a held file: exit {code}, stderr {err!r}")
let_go(holder)
check(e2e.tree(prefix.install_dir()) == installed, "install over a held file: the install folder changed")

# Without the Restart Manager (rstrtmgr.dll disabled, as on a system without it) the files are
# probed before anything changes: the held one is named as above, not blamed on the client, and
# the log shows that the probe found it.
# The override is the setup's alone (wine-run sets WINEDLLOVERRIDES for every program).
overrides = f"HKCU\\Software\\Wine\\AppDefaults\\{os.path.basename(args.setup)}\\DllOverrides"
check(prefix.run_cmd(["reg", "add", overrides, "/v", "rstrtmgr", "/t", "REG_SZ", "/d", "", "/f"])[0] == 0,
      "rstrtmgr.dll not disabled")
probe_log = os.path.join(args.work, "probe.log")
holder = hold(args.hold_file, held_file)
code, out, err = prefix.run(args.setup, ["--quiet", "--log", e2e.windows_path(probe_log)])
print("install over a held file without the Restart Manager: exit", code, "stderr", err, flush=True)
check(code == 6 and err == in_use, f"install without the Restart Manager: exit {code}, stderr {err!r}")
let_go(holder)
check(prefix.run_cmd(["reg", "delete", overrides, "/f"])[0] == 0, "rstrtmgr.dll not enabled again")
check(e2e.tree(prefix.install_dir()) == installed, "install without the Restart Manager: the install folder changed")
logged = e2e.read(probe_log).decode("utf-8").split("\r\n") if os.path.exists(probe_log) else []
check(any(line.endswith(" they are probed instead") for line in logged), f"probe log: no probe in {logged}")
check(any(line.endswith(" in use: " + held_file) for line in logged), f"probe log: {held_file} not in use in {logged}")

# The same for the uninstall: exit 6, every file (each is marked for deletion before the first
# one goes), the manifest and the registry kept, and a rerun finishes.
holder = hold(args.hold_file, held_file)
code, out, err = prefix.run(prefix.install_dir("uninstall.exe"), ["--uninstall", "--quiet"])
print("uninstall of a held file: exit", code, "stderr", err, flush=True)
check(code == 6 and err == in_use, f"uninstall of a held file: exit {code}, stderr {err!r}")
let_go(holder)
check(e2e.tree(prefix.install_dir()) == installed, "uninstall of a held file: the install folder changed")
check(registrations() == registered, "uninstall of a held file: the registry changed")
code, out, err = prefix.run(prefix.install_dir("uninstall.exe"), ["--uninstall", "--quiet"])
print("uninstall rerun: exit", code, "stderr", err, flush=True)
check(code == 0, f"uninstall rerun: exit {code}, stderr {err!r}")
check(not os.path.exists(prefix.install_dir()), "uninstall rerun: the install folder is still there")
check(registrations() == (None, None), "uninstall rerun: registrations left")

prefix.kill()
e2e.finish()
