#!/usr/bin/env python3
"""A local application data folder with a long name, in a fresh prefix: while the program's
path stays under 260 characters the shortcut leads to it; once the path passes 260 the shell
cannot store it in a link, and the install says so and leaves no link that leads nowhere,
never a broken link with exit 0."""

import os
import subprocess

import e2e
import setup_args
from e2e import check

args = setup_args.parse()
prefix = e2e.Prefix(args.wine_run, os.path.join(args.work, "prefix"))
program = "tessaro-desktop.exe"
shell_folders = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\"


def move_local_app_data(name):
    """The user's local application data (and with it the install folder) into C:\\name."""
    os.makedirs(prefix.drive_c(name, "AppData", "Local"), exist_ok=True)
    for key in ("User Shell Folders", "Shell Folders"):
        subprocess.run(["wine", "reg", "add", shell_folders + key, "/v", "Local AppData", "/t", "REG_SZ", "/d",
                        f"C:\\{name}\\AppData\\Local", "/f"], env=prefix.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True)


for length, works in ((200, True), (240, False)):
    name = "L" * length
    move_local_app_data(name)
    program_path = f"C:\\{name}\\AppData\\Local\\Programs\\tessaro\\{program}"
    code, _, err = prefix.run(args.setup, ["--quiet", "--no-launch"])
    stderr = err.decode("utf-8", "replace")
    link = prefix.programs_dir("Tessaro.lnk")
    print(f"program path of {len(program_path)} characters: exit {code}, {stderr.strip()!r}", flush=True)
    check(os.path.exists(prefix.drive_c(name, "AppData", "Local", "Programs", "tessaro", program)),
          f"{len(program_path)}: the program is not installed")
    if works:
        check(code == 0, f"{len(program_path)}: exit {code}, {stderr!r}")
        status, fields = e2e.lnkinfo(link)
        check(status == 0 and fields.get("Local path") == program_path,
              f"{len(program_path)}: the link leads to {fields.get('Local path')!r}")
    else:
        check(code == 1, f"{len(program_path)}: exit {code}, expected 1")
        check(stderr == "Tessaro could not be installed: the files are in place, but the Start-menu shortcut is "
                        "missing: the saved shortcut does not lead to the program\n", f"stderr {stderr!r}")
        check(not os.path.exists(link), f"{len(program_path)}: a link that leads nowhere stayed")

prefix.kill()
e2e.finish()
