#!/usr/bin/env python3
"""The Start-menu programs folder removed (as profile cleaners do), and the install log, in a
fresh prefix: the uninstall still removes everything and a new install makes the folder and
the shortcut again; `--log` of an install, an uninstall and a refused downgrade, read back
from the disk."""

import os
import re
import shutil

import e2e
import setup_args
from e2e import check

args = setup_args.parse()
prefix = e2e.Prefix(args.wine_run, os.path.join(args.work, "prefix"))
uninstall_key = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\app.tessaro.desktop"
folder = prefix.install_dir_win()
uninstaller = prefix.install_dir("uninstall.exe")


def registrations():
    return (prefix.reg_query("Software\\Classes\\tessaro"), prefix.reg_query(uninstall_key))


def log_lines(path):
    """The log's lines without their times, each checked to end with CR LF, to be UTF-8 and to
    start with the milliseconds since the start of the run, never fewer than the line before."""
    if not check(os.path.exists(path), f"no log at {path}"):
        return []
    data = e2e.read(path)
    check(data.endswith(b"\r\n"), f"{path}: the last line has no CR LF")
    lines = []
    last = 0
    for line in data.decode("utf-8").split("\r\n")[:-1]:
        match = re.fullmatch(r" *([0-9]+) (.*)", line)
        if not check(match is not None and len(line) - len(match.group(2)) >= 7, f"{path}: a line without its time: {line!r}"):
            continue
        check(int(match.group(1)) >= last, f"{path}: a time earlier than the one before: {line!r}")
        last = int(match.group(1))
        lines.append(match.group(2))
    return lines


def log_path(name):
    return os.path.join(args.work, name)


for name in ("install.log", "uninstall.log", "downgrade.log", "again.log"):
    if os.path.exists(log_path(name)):
        os.remove(log_path(name))

# An install with its log: the log names the version, the install folder and the outcome.
code, out, err = prefix.run(args.setup, ["--log", e2e.windows_path(log_path("install.log")), "--quiet"])
print("logged install: exit", code, "stderr", err, flush=True)
check(code == 0 and err == b"", f"logged install: exit {code}, stderr {err!r}")
lines = log_lines(log_path("install.log"))
print("\n".join(lines[:8]), flush=True)
check(lines[:1] == [f"Tessaro Setup {args.version}: install"], f"install log begins with {lines[:1]}")
check(f"install folder: {folder}" in lines, "install log: no install folder line")
check(any(line.startswith("Windows ") for line in lines[:5]), "install log: no Windows version")
check("language: English" in lines, "install log: no language")
check(f"move {folder}\\tessaro-desktop.exe.tessaro-new to {folder}\\tessaro-desktop.exe" in lines,
      "install log: the program's move is missing")
check(f"case: first install of {args.version}" in lines, "install log: no case line")
failed = [line for line in lines if line.startswith("failed: ")]
check(failed == [], f"install log: a first install has failed lines: {failed}")
check(lines[-1:] == ["exit code 0"], f"install log ends with {lines[-1:]}")

# A newer installed version: exit 4, and the log holds the refusal.
manifest_path = prefix.install_dir("tessaro-install.txt")
manifest = e2e.read(manifest_path)
with open(manifest_path, "wb") as f:
    f.write(manifest.replace(f"version {args.version}\n".encode(), b"version 9.0.0\n"))
code, out, err = prefix.run(args.setup, ["--quiet", "--log", e2e.windows_path(log_path("downgrade.log"))])
print("logged downgrade: exit", code, "stderr", err, flush=True)
refusal = (f"Tessaro 9.0.0 is installed, which is newer than {args.version}. Nothing was changed. "
           "To go back to an older version, remove Tessaro first.")
check(code == 4 and err == refusal.encode() + b"\n", f"logged downgrade: exit {code}, stderr {err!r}")
lines = log_lines(log_path("downgrade.log"))
check("tell: " + refusal in lines, "downgrade log: no refusal")
check("case: refused over 9.0.0" in lines, "downgrade log: no case line")
check(lines[-1:] == ["exit code 4"], f"downgrade log ends with {lines[-1:]}")
with open(manifest_path, "wb") as f:
    f.write(manifest)

# The Start-menu programs folder removed: the uninstall still ends with 0 and removes
# everything, and its log names the folder it removed.
shutil.rmtree(prefix.programs_dir())
code, out, err = prefix.run(uninstaller, ["--uninstall", "--quiet", "--log", e2e.windows_path(log_path("uninstall.log"))])
print("uninstall without a Start-menu folder: exit", code, "stderr", err, flush=True)
check(code == 0, f"uninstall without a Start-menu folder: exit {code}, stderr {err!r}")
check(not os.path.exists(prefix.install_dir()), "uninstall: the install folder is still there")
check(registrations() == (None, None), "uninstall: registrations left")
check(not os.path.exists(prefix.programs_dir()), "uninstall: the Start-menu folder was made again")
lines = log_lines(log_path("uninstall.log"))
print("\n".join(lines[:8]), flush=True)
check(lines[:1] == [f"Tessaro Setup {args.version}: uninstall"], f"uninstall log begins with {lines[:1]}")
check(f"install folder: {folder}" in lines, "uninstall log: no install folder line")
check(f"delete the file {folder}\\tessaro-desktop.exe" in lines, "uninstall log: the program's deletion is missing")
check("ignored: the Start-menu programs folder is missing, so no shortcut is there" in lines,
      "uninstall log: the missing Start-menu folder is not noted")
check(f"case: uninstall of {args.version}" in lines, "uninstall log: no case line")
check(any(line.startswith("the uninstaller's moved copy is ") and line.endswith(".exe") for line in lines),
      "uninstall log: the moved copy is not named")
check(lines[-1:] == ["exit code 0"], f"uninstall log ends with {lines[-1:]}")

# A new install makes the folder and the shortcut again.
code, out, err = prefix.run(args.setup, ["--quiet"])
print("install without a Start-menu folder: exit", code, "stderr", err, flush=True)
check(code == 0 and err == b"", f"install without a Start-menu folder: exit {code}, stderr {err!r}")
code, link = e2e.lnkinfo(prefix.programs_dir("Tessaro.lnk"))
check(code == 0, "install without a Start-menu folder: no readable Tessaro.lnk")
check(link.get("Local path") == folder + "\\tessaro-desktop.exe",
      f"install without a Start-menu folder: shortcut target is {link.get('Local path')!r}")

# A log in a folder that does not exist: exit 1 with the reason, and nothing changed.
installed = e2e.tree(prefix.install_dir())
missing = e2e.windows_path(os.path.join(args.work, "no-such-folder", "setup.log"))
code, out, err = prefix.run(args.setup, ["--quiet", "--log", missing])
print("log in a missing folder: exit", code, "stderr", err, flush=True)
check(code == 1 and err.startswith(f"The log file {missing} could not be created: ".encode())
      and err.endswith(b". Nothing was changed.\n"), f"log in a missing folder: exit {code}, stderr {err!r}")
check(e2e.tree(prefix.install_dir()) == installed, "log in a missing folder: the install folder changed")

# "--log" without a value, or with the notices: a usage error, said on standard error.
for arguments, problem in ((["--log"], b'"--log" needs the path of the log file after it\n'),
                           (["--log", "x.log", "--license-notices"],
                            b'"--license-notices" and "--log" do not go together\n')):
    code, out, err = prefix.run(args.setup, arguments)
    check(code == 2 and out == b"" and err.startswith(problem),
          f"{arguments}: exit {code}, stdout {out[:40]!r}, stderr {err[:80]!r}")

prefix.kill()
e2e.finish()
