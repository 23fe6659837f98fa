#!/usr/bin/env python3
"""Interactive runs under Wine on a virtual X display, answered with the keyboard, in a
fresh prefix: the installed client started after an interactive install (and not with
--no-launch), the caption of the boxes in English and German, and the uninstall question
answered with Escape (nothing changes) and with Return (everything goes)."""

import os
import subprocess
import time

import e2e
import setup_args
from e2e import check

args = setup_args.parse()
prefix = e2e.Prefix(args.wine_run, os.path.join(args.work, "prefix"))
runs_file = prefix.temp_dir("tessaro-desktop-runs.txt")
uninstall_key = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\app.tessaro.desktop"


def runs():
    return e2e.read(runs_file) if os.path.exists(runs_file) else b""


def wait_for_runs(expected, seconds):
    deadline = time.time() + seconds
    while time.time() < deadline and runs() != expected:
        time.sleep(0.2)
    return runs()


with e2e.Display() as display:
    # An interactive install shows nothing and starts the client with no arguments.
    code, out, err = prefix.run(args.setup, [], timeout=120)
    print("interactive install: exit", code, flush=True)
    check(code == 0 and err == b"", f"interactive install: exit {code}, stderr {err!r}")
    check(wait_for_runs(b"run\n", 30) == b"run\n", f"interactive install: the client recorded {runs()!r}")
    prefix.kill()  # the client waits for WM_CLOSE; end it with the prefix's processes

    # With --no-launch it starts nothing.
    code, out, err = prefix.run(args.setup, ["--no-launch"], timeout=120)
    print("--no-launch: exit", code, flush=True)
    check(code == 0, f"--no-launch: exit {code}")
    time.sleep(3)
    check(runs() == b"run\n", f"--no-launch: the client recorded {runs()!r}")

    # The information box of a refused downgrade, captioned in the user's language.
    manifest_path = prefix.install_dir("tessaro-install.txt")
    manifest = e2e.read(manifest_path)
    with open(manifest_path, "wb") as f:
        f.write(manifest.replace(f"version {args.version}\n".encode(), b"version 2.0.0\n"))
    for lang, caption in (("en_US.UTF-8", "Tessaro Setup"), ("de_DE.UTF-8", "Tessaro einrichten")):
        setup = prefix.start(args.setup, [], env={"LANG": lang, "LC_ALL": lang}, stdout=subprocess.DEVNULL)
        code = display.answer(setup, caption, "Return")
        print(f"downgrade with {lang}: exit", code, flush=True)
        check(code == 4, f"downgrade with {lang}: no box captioned {caption!r} answered (exit {code})")
    with open(manifest_path, "wb") as f:
        f.write(manifest)

    installed = e2e.tree(prefix.install_dir())
    registered = prefix.reg_query(uninstall_key)
    uninstaller = prefix.install_dir("uninstall.exe")

    # Escape at the uninstall question: exit 3, nothing changed.
    process = prefix.start(uninstaller, ["--uninstall"], stdout=subprocess.DEVNULL)
    code = display.answer(process, "Tessaro Setup", "Escape")
    print("uninstall, Escape: exit", code, flush=True)
    check(code == 3, f"uninstall, Escape: exit {code}")
    check(e2e.tree(prefix.install_dir()) == installed, "uninstall, Escape: the install folder changed")
    check(prefix.reg_query(uninstall_key) == registered, "uninstall, Escape: the uninstall entry changed")

    # Return at the question, then at the closing message: everything is removed.
    process = prefix.start(uninstaller, ["--uninstall"], stdout=subprocess.DEVNULL)
    question = display.find_window("Tessaro Setup")
    check(question is not None, "uninstall, Return: no question box")
    if question:
        display.press(question, "Return")
        check(display.wait_gone(question), "uninstall, Return: the question box stayed")
        code = display.answer(process, "Tessaro Setup", "Return")
        print("uninstall, Return: exit", code, flush=True)
        check(code == 0, f"uninstall, Return: exit {code}")
    check(not os.path.exists(prefix.install_dir()), "uninstall, Return: the install folder is still there")
    check(prefix.reg_query(uninstall_key) is None, "uninstall, Return: the uninstall entry is still there")

prefix.kill()
e2e.finish()
