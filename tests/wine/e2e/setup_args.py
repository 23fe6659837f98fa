"""The command line of the end-to-end scripts, shared."""

import argparse
import os


def parse():
    parser = argparse.ArgumentParser()
    for name in ("wine-run", "work", "setup", "release-setup", "uninstaller", "release-uninstaller", "payload-dir",
                 "hold-file", "hold-mutex", "version", "source-dir", "host-bin"):
        parser.add_argument("--" + name, required=True)
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    return args


def payload_entries(payload_dir):
    """(role, name) of the payload list in order, with the uninstaller the build adds."""
    entries = []
    with open(os.path.join(payload_dir, "payload.list"), encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if line and not line.startswith("#"):
                role, path = line.split(" ", 1)
                entries.append((role, os.path.basename(path)))
    entries.append(("uninstaller", "uninstall.exe"))
    return entries


def manifest_text(version, entries):
    text = "# The install manifest of Tessaro, written by its setup. Update and uninstall remove only the files named here.\n"
    text += f"version {version}\n"
    for role, name in entries:
        text += f"{role} {name}\n"
    return (text + "shortcut Tessaro.lnk\n").encode()
