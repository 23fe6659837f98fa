#!/usr/bin/env python3
"""The progress window of interactive runs under Wine on a virtual X display, in a fresh
prefix: a reinstall slowed down by a held file shows it, saying that it waits for that file
(a screenshot in the work folder), and it is gone as soon as the work is; Escape, Enter and
Space on Cancel during the wait cancel with exit 3 and leave the installation as it was, and
a fast install ends with no window, or one on screen for well under a second."""

import os
import subprocess
import time

import e2e
import setup_args
from e2e import check

args = setup_args.parse()
prefix = e2e.Prefix(args.wine_run, os.path.join(args.work, "prefix"))
held_name = setup_args.payload_entries(args.payload_dir)[0][1]  # the first name the swap moves


def held_reinstall(options=(), env=None, caption="Tessaro Setup"):
    """A reinstall started while the first installed file is held without sharing, and its window
    once it is on screen: the hold, the process and the window (None when none came). The file
    stays held until the test lets go, so the run still waits for it when the window is found,
    however long Wine took to start it; the test must let go, or cancel, well within the run's
    patience with held files."""
    held = e2e.Hold(prefix, args.hold_file, f"{prefix.install_dir_win()}\\{held_name}")
    setup = prefix.start(args.setup, ["--no-launch", *options], env=env, stdout=subprocess.DEVNULL)
    return held, setup, find_on_screen(caption)


def exit_code(setup):
    """The run's exit code once it has ended; None when it did not end within a minute (it is
    ended then)."""
    try:
        return setup.wait(timeout=60)
    except subprocess.TimeoutExpired:
        setup.kill()
        return None


def screenshot(window, name):
    """The screen once the window has painted itself, in the work folder; the window's geometry."""
    time.sleep(0.5)
    subprocess.run(["import", "-window", "root", os.path.join(args.work, name)], check=False)
    return subprocess.run(["xdotool", "getwindowgeometry", window], stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL).stdout.decode()


def visible_windows(caption):
    result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{caption}$"], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL)
    return result.stdout.split()


def find_on_screen(caption, timeout=20):
    """The id of the window named caption once it is on screen (it exists hidden before)."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        windows = visible_windows(caption)
        if windows:
            return windows[0].decode()
        time.sleep(0.05)
    return None


def staged_leftovers():
    return [name for name in os.listdir(prefix.install_dir()) if name.endswith((".tessaro-new", ".tessaro-old"))]


with e2e.Display() as display:
    # Inside the display: Wine's desktop takes its display from the first program of a wine
    # server, and a server started without one makes no windows.
    code, _, err = prefix.run(args.setup, ["--quiet"], timeout=300)
    check(code == 0, f"quiet install: exit {code}, stderr {err!r}")
    installed = e2e.tree(prefix.install_dir())

    for lang, caption, shot in (("en_US.UTF-8", "Tessaro Setup", "progress-window.png"),
                                ("de_DE.UTF-8", "Tessaro einrichten", "progress-window-german.png")):
        # A reinstall that waits for a held file shows the window while it waits.
        held, setup, window = held_reinstall(env={"LANG": lang, "LC_ALL": lang}, caption=caption)
        check(window is not None, f"{lang}: no window captioned {caption!r} during a slow reinstall")
        if window:
            geometry = screenshot(window, shot)
            print(f"{lang}: progress window {geometry.strip()!r}, waiting for {held_name}: "
                  f"{os.path.join(args.work, shot)}", flush=True)
            check("Geometry: 360x98" in geometry, f"{lang}: {geometry!r}, expected 360x98 at 96 dpi")
        held.released()
        code = exit_code(setup)
        print(f"{lang}: slow reinstall: exit {code}", flush=True)
        check(code == 0, f"{lang}: slow reinstall: exit {code}")
        check(display.wait_gone(window) if window else True, f"{lang}: the window stayed after the run")
        check(e2e.tree(prefix.install_dir()) == installed, f"{lang}: the reinstall changed the files")

    # Escape, Enter or Space on the focused Cancel while the held file is waited for: the run is
    # cancelled before anything changed.
    for key in ("Escape", "Return", "space"):
        before = e2e.tree(prefix.install_dir())
        held, setup, window = held_reinstall()
        check(window is not None, f"{key}: no progress window")
        started = time.time()
        if window:
            display.press(window, key)
        code = exit_code(setup)
        ended = time.time() - started
        held.released()
        print(f"{key}: exit {code} {ended:.2f} s after the key", flush=True)
        check(code == 3, f"{key}: exit {code}, expected 3")
        check(e2e.tree(prefix.install_dir()) == before, f"{key}: the installation changed")
        check(staged_leftovers() == [], f"{key}: left {staged_leftovers()}")
        check(visible_windows("Tessaro Setup") == [], f"{key}: a window is still on screen")

    # A slow reinstall: the window goes with the work. The log's last line is written when the
    # work is done; the window must be gone, and the process ended, within half a second of it.
    log_path = os.path.join(args.work, "slow.log")
    held, setup, window = held_reinstall(["--log", e2e.windows_path(log_path)])
    check(window is not None, "slow reinstall with a log: no progress window")
    held.let_go()
    work_done = window_gone = None
    while setup.poll() is None:
        now = time.time()
        if work_done is None and os.path.exists(log_path) and b"exit code" in e2e.read(log_path):
            work_done = now
        if work_done is not None and window_gone is None and not visible_windows("Tessaro Setup"):
            window_gone = now
        time.sleep(0.01)
    ended = time.time()
    held.released()
    work_done = work_done or ended
    window_gone = window_gone or ended
    print(f"slow reinstall: exit {setup.returncode}, window gone {window_gone - work_done:.2f} s and process ended "
          f"{ended - work_done:.2f} s after the work", flush=True)
    check(setup.returncode == 0, f"slow reinstall with a log: exit {setup.returncode}")
    check(window_gone - work_done < 0.5, f"the window stayed {window_gone - work_done:.2f} s after the work")
    check(ended - work_done < 0.5, f"the process ended {ended - work_done:.2f} s after the work")

    # At 150 % (144 dots per inch) the window lays itself out at that scale.
    subprocess.run(["wine", "reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/t", "REG_DWORD",
                    "/d", "144", "/f"], env=prefix.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    prefix.kill()
    held, setup, window = held_reinstall()
    check(window is not None, "at 144 dpi: no progress window")
    if window:
        geometry = screenshot(window, "progress-window-144dpi.png")
        print(f"at 144 dpi: progress window {geometry.strip()!r}", flush=True)
        check("Geometry: 540x147" in geometry, f"at 144 dpi: {geometry!r}, expected 540x147 (360x98 at 96 dpi)")
    held.released()
    code = exit_code(setup)
    check(code == 0, f"at 144 dpi: exit {code}")
    subprocess.run(["wine", "reg", "delete", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/f"], env=prefix.env,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    prefix.kill()

    # A fast reinstall: no window, or one on screen for well under a second.
    setup = prefix.start(args.setup, ["--no-launch"], stdout=subprocess.DEVNULL)
    seen = []
    while setup.poll() is None:
        if visible_windows("Tessaro Setup"):
            seen.append(time.time())
        time.sleep(0.05)
    on_screen = seen[-1] - seen[0] + 0.05 if seen else 0.0
    print(f"fast reinstall: exit {setup.returncode}, window on screen for {on_screen:.2f} s", flush=True)
    check(setup.returncode == 0, f"fast reinstall: exit {setup.returncode}")
    check(on_screen < 1.0, f"fast reinstall: the window was on screen for {on_screen:.2f} s")

prefix.kill()
e2e.finish()
