#!/usr/bin/env python3
"""The installed client running under Wine, whose Restart Manager reports nothing, in a fresh
prefix on a virtual display: a quiet update closes the client through its window without a
question and leaves no backup; an uninstall closes it and removes everything. (A file that
another program holds is refusals_test.py's.)"""

import os
import time

import e2e
import setup_args
from e2e import check

args = setup_args.parse()
CLIENT = "tessaro-desktop.exe"


def start_client(prefix, display):
    """The installed client, once its window is on screen."""
    client = prefix.start(prefix.install_dir(CLIENT))
    check(display.find_window("Tessaro", timeout=60) is not None, "the client's window did not appear")
    return client


def ended(process, timeout=30):
    """The exit code of a process that should be gone, or None when it still runs."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        if process.poll() is not None:
            return process.returncode
        time.sleep(0.1)
    process.kill()
    return None


def log_lines(path):
    return e2e.read(path).decode("utf-8", "replace").splitlines() if os.path.exists(path) else []


def found_by_the_process_list(lines):
    return [line for line in lines if f"running: {CLIENT} (pid " in line and line.endswith("found by the process list")]


with e2e.Display() as display:
    prefix = e2e.Prefix(args.wine_run, os.path.join(args.work, "prefix"))
    code, out, err = prefix.run(args.setup, ["--quiet"])
    check(code == 0 and err == b"", f"install: exit {code}, stderr {err!r}")
    payload = e2e.tree(prefix.install_dir())

    # An update that replaces the running program: the installed one differs by a byte.
    with open(prefix.install_dir(CLIENT), "ab") as f:
        f.write(b"\0")
    client = start_client(prefix, display)
    log = os.path.join(args.work, "update.log")
    code, out, err = prefix.run(args.setup, ["--quiet", "--log", e2e.windows_path(log)])
    print("quiet update with the client running: exit", code, "stderr", err, flush=True)
    check(code == 0 and err == b"", f"update: exit {code}, stderr {err!r}")
    check(ended(client) == 0, "update: the client did not end through its window")
    lines = log_lines(log)
    check(len(found_by_the_process_list(lines)) == 1, "update: the log does not say the process list found the client")
    # Each line after the time since the start of the run.
    check(any(" ask window " in line and line.endswith(" to close") for line in lines),
          "update: the log does not say a window was asked to close")
    check(e2e.tree(prefix.install_dir()) == payload,
          f"update: the install folder holds {sorted(e2e.tree(prefix.install_dir()))}")

    # An uninstall with the client running: closed without a question, everything removed.
    client = start_client(prefix, display)
    code, out, err = prefix.run(prefix.install_dir("uninstall.exe"), ["--uninstall", "--quiet"])
    print("quiet uninstall with the client running: exit", code, "stderr", err, flush=True)
    check(code == 0, f"uninstall: exit {code}, stderr {err!r}")
    check(ended(client) == 0, "uninstall: the client did not end through its window")
    check(not os.path.exists(prefix.install_dir()), "uninstall: the install folder is still there")
    check(not os.path.exists(prefix.programs_dir("Tessaro.lnk")), "uninstall: the shortcut is still there")

    prefix.kill()
e2e.finish()
