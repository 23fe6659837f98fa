#!/usr/bin/env python3
"""An update of a client of many files under Wine, in a fresh prefix, in which most files did
not change: those stay the very files they were (the same inode of the prefix's host folder),
the changed ones get the new bytes as new files, dropped ones go and added ones come, and the
log names each file that stayed and counts all four."""

import os
import re

import e2e
import setup_args
from e2e import check

ALPHA = "1.0.0-alpha"
PARTS = 400


def part(i):
    return f"plugins/set-{i // 20}/part-{i}.dat"


FIRST = {part(i): f"part {i} of the first release\n".encode() * (1 + i % 7) for i in range(PARTS)}
# A tenth changed, a twentieth dropped and as many added.
SECOND = {name: content for name, content in FIRST.items() if int(name.rsplit("-", 1)[1][:-4]) % 20 != 5}
SECOND.update({part(i): f"part {i} of the second release\n".encode() for i in range(0, PARTS, 10)})
SECOND.update({f"plugins/added/part-{i}.dat": f"added part {i}\n".encode() for i in range(PARTS // 20)})

args = setup_args.parse()


def client(name, parts):
    """The demo client with the parts below its folder plugins, packed by one tree line. Returns
    its payload list and its files by their paths in the install folder."""
    folder, _ = setup_args.client_folder(args, name, parts)
    demo = setup_args.payload_entries(args.payload_dir)[:-1]
    files = {name: e2e.read(os.path.join(args.payload_dir, name)) for _, name in demo}
    files.update({path.replace("/", os.sep): content for path, content in parts.items()})
    return f"{folder}/payload.list", files


def log_lines(path):
    with open(path, encoding="utf-8") as f:
        return [re.sub(r"^ *\d+ ", "", line.rstrip("\r\n")) for line in f]


first_list, first_files = client("first-client", FIRST)
first_setup, first_files["uninstall.exe"] = setup_args.build_release_setup(args, ALPHA, first_list)
second_list, second_files = client("second-client", SECOND)
second_setup, second_files["uninstall.exe"] = setup_args.build_release_setup(args, args.version, second_list)
prefix = e2e.Prefix(args.wine_run, os.path.join(args.work, "prefix"))

code, out, err = prefix.run(first_setup, ["--quiet"])
print("first install: exit", code, "stderr", err, flush=True)
check(code == 0 and err == b"", f"first install: exit {code}, stderr {err!r}")
check(e2e.tree(prefix.install_dir()).keys() == first_files.keys() | {"tessaro-install.txt"},
      "first install: the install folder holds other files")
inodes = {name: os.stat(prefix.install_dir(name)).st_ino for name in first_files}

log = os.path.join(args.work, "update.log")
if os.path.exists(log):
    os.remove(log)
code, out, err = prefix.run(second_setup, ["--log", e2e.windows_path(log), "--quiet"])
print("update: exit", code, "stderr", err, flush=True)
check(code == 0 and err == b"", f"update: exit {code}, stderr {err!r}")

on_disk = e2e.tree(prefix.install_dir())
extra, missing = on_disk.keys() - second_files.keys(), second_files.keys() - on_disk.keys()
check(extra == {"tessaro-install.txt"} and not missing, f"update: extra {sorted(extra)}, missing {sorted(missing)}")
unchanged = [name for name, content in second_files.items() if first_files.get(name) == content]
replaced = [name for name, content in second_files.items() if name in first_files and first_files[name] != content]
for name, content in second_files.items():
    check(on_disk.get(name) == content, f"update: {name} does not hold the new bytes")
for name in unchanged:
    check(os.stat(prefix.install_dir(name)).st_ino == inodes[name], f"update: {name} is another file now")
for name in replaced:
    check(os.stat(prefix.install_dir(name)).st_ino != inodes[name], f"update: {name} was not replaced")
print(f"{len(unchanged)} unchanged, {len(replaced)} replaced", flush=True)
check(len(unchanged) > 300 and len(replaced) >= 40, "update: the client does not change as planned")

lines = log_lines(log)
named = sorted(line[len("unchanged: "):] for line in lines if line.startswith("unchanged: "))
check(named == sorted(name.replace(os.sep, "\\") for name in unchanged), "update log: the unchanged lines differ")
added = len(second_files.keys() - first_files.keys())
removed = len(first_files.keys() - second_files.keys())
case = (f"case: update from {ALPHA} to {args.version}: {len(unchanged)} files unchanged, {len(replaced)} replaced, "
        f"{added} added, {removed} removed")
check(case in lines, f"update log: no line {case!r} in {[line for line in lines if line.startswith('case: ')]}")

prefix.kill()
e2e.finish()
