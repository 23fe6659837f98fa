#!/usr/bin/env python3
"""notices_versions.py COMPONENTS: every component's version in the notices equals the
installed version of the Debian package the build links it from."""

import subprocess
import sys

failed = False
with open(sys.argv[1], encoding="utf-8") as f:
    blocks = [b for b in f.read().split("\n\n") if "name: " in b]
for block in blocks:
    fields = dict(line.split(": ", 1) for line in block.splitlines() if ": " in line and not line.startswith("#"))
    installed = subprocess.run(["dpkg-query", "-W", "-f=${Version}", fields["package"]],
                               stdout=subprocess.PIPE, text=True).stdout
    if installed != fields["version"]:
        print(f"{fields['name']}: the notices say {fields['version']}, {fields['package']} is {installed or 'not installed'}")
        failed = True
print(f"{len(blocks)} components checked")
sys.exit(1 if failed or not blocks else 0)
