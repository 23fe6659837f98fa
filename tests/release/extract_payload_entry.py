#!/usr/bin/env python3
"""Writes one file of the payload that a setup carries, read from the setup itself.

Usage: extract_payload_entry.py SETUP.exe NAME OUT
The resources are extracted with peres; the container among them (magic "TSSAROP1") is
read here, independently of the setup's own reader, and NAME's stream inflated to OUT.
"""
import pathlib
import struct
import subprocess
import sys
import tempfile
import zlib

MAGIC = b"TSSAROP1"


def embedded_container(setup):
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run(["peres", "-x", str(setup.resolve())], cwd=folder, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for resource in sorted(pathlib.Path(folder).glob("resources/**/*")):
            if resource.is_file():
                with resource.open("rb") as stream:
                    if stream.read(len(MAGIC)) == MAGIC:
                        return resource.read_bytes()
    sys.exit(f"{setup} carries no payload container")


def entries(container):
    (count,) = struct.unpack_from("<I", container, 8)
    offset = 12
    for _ in range(count):
        role, name_length = struct.unpack_from("<BH", container, offset)
        offset += 3
        name = container[offset:offset + name_length].decode("utf-8")
        offset += name_length
        size, stored_size = struct.unpack_from("<QQ", container, offset)
        offset += 16
        yield name, size, container[offset:offset + stored_size]
        offset += stored_size


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    setup, wanted, out = pathlib.Path(sys.argv[1]), sys.argv[2], pathlib.Path(sys.argv[3])
    for name, size, stored in entries(embedded_container(setup)):
        if name == wanted:
            content = zlib.decompress(stored)
            if len(content) != size:
                sys.exit(f"{name} inflates to {len(content)} bytes, not {size}")
            out.write_bytes(content)
            return
    sys.exit(f"the payload of {setup} has no {wanted}")


if __name__ == "__main__":
    main()
