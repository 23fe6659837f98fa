#!/usr/bin/env python3
"""An update under Wine, in a fresh prefix: a setup built as version 1.0.0-alpha whose
payload carries one more file installs first; this build's setup then updates it and
removes that file; and the older setup is refused over the newer installation."""

import os
import shutil

import e2e
import setup_args
from e2e import check

ALPHA = "1.0.0-alpha"
EXTRA = "ALPHA-ONLY.txt"

args = setup_args.parse()


def build_alpha_setup():
    """The same sources configured as another client build: version 1.0.0-alpha and a payload
    list with one more file."""
    payload = os.path.join(args.work, "alpha-payload")
    shutil.rmtree(payload, ignore_errors=True)
    shutil.copytree(args.payload_dir, payload)
    with open(os.path.join(payload, EXTRA), "w", encoding="utf-8") as f:
        f.write("Only the alpha build carries this file.\n")
    with open(os.path.join(payload, "payload.list"), "a", encoding="utf-8") as f:
        f.write(f"file {EXTRA}\n")
    setup, _ = setup_args.build_release_setup(args, ALPHA, f"{payload}/payload.list")
    return setup, payload


alpha_setup, alpha_payload = build_alpha_setup()
prefix = e2e.Prefix(args.wine_run, os.path.join(args.work, "prefix"))
uninstall_key = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\app.tessaro.desktop"

code, out, err = prefix.run(alpha_setup, ["--quiet"])
print("alpha install: exit", code, "stderr", err, flush=True)
check(code == 0 and err == b"", f"alpha install: exit {code}, stderr {err!r}")
check(e2e.read(prefix.install_dir("tessaro-install.txt")) ==
      setup_args.manifest_text(ALPHA, setup_args.payload_entries(alpha_payload)), "alpha install: manifest")
check(os.path.exists(prefix.install_dir(EXTRA)), f"alpha install: {EXTRA} missing")
check((prefix.reg_query(uninstall_key) or {}).get("DisplayVersion") == ("REG_SZ", ALPHA), "alpha install: DisplayVersion")

code, out, err = prefix.run(args.setup, ["--quiet"])
print("update: exit", code, "stderr", err, flush=True)
check(code == 0 and err == b"", f"update: exit {code}, stderr {err!r}")
entries = setup_args.payload_entries(args.payload_dir)
check(e2e.read(prefix.install_dir("tessaro-install.txt")) == setup_args.manifest_text(args.version, entries),
      "update: manifest")
on_disk = e2e.tree(prefix.install_dir())
check(sorted(on_disk) == sorted([name for _, name in entries] + ["tessaro-install.txt"]),
      f"update: the install folder holds {sorted(on_disk)}")
check(EXTRA not in on_disk, f"update: {EXTRA} was not removed")
check(on_disk.get("uninstall.exe") == e2e.read(args.uninstaller), "update: uninstall.exe is not this build's")
check((prefix.reg_query(uninstall_key) or {}).get("DisplayVersion") == ("REG_SZ", args.version),
      "update: DisplayVersion")

code, out, err = prefix.run(alpha_setup, ["--quiet"])
print("older setup over the update: exit", code, "stderr", err, flush=True)
check(code == 4, f"older setup: exit {code}")
check(err == (f"Tessaro {args.version} is installed, which is newer than {ALPHA}. Nothing was changed. "
              "To go back to an older version, remove Tessaro first.\n").encode(), f"older setup: stderr {err!r}")
check(e2e.tree(prefix.install_dir()) == on_disk, "older setup: the install folder changed")

prefix.kill()
e2e.finish()
