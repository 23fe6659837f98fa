#!/usr/bin/env python3
"""Checks of tessaro-setup.exe under Wine and with independent PE tools.

entry_under_wine.py CHECK WINE_RUN PREFIX EXE NOTICES_TXT SOURCE_DIR
CHECK is one of: command-line, notices, resources, imports (with the PE header).
"""

import concurrent.futures
import os
import struct
import subprocess
import sys
import tempfile
import zlib

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what)


def run_exe(args, stdout=subprocess.PIPE):
    env = dict(os.environ, WINEDEBUG="-all")
    result = subprocess.run([WINE_RUN, PREFIX, EXE] + args, stdout=stdout, stderr=subprocess.PIPE, env=env)
    return result.returncode, result.stdout or b"", result.stderr


def command_line():
    usage_errors = [
        ["--QUIET"], ["--Uninstall"], ["-quiet"], ["/quiet"], ["/uninstall"],
        ["--quiet=1"], ["--license-notices=yes"], ["--quiet "], ["--no-launch\t"], [""],
        ["--quiet", "--quiet"], ["--no-launch", "--no-launch"], ["--uninstall", "--uninstall"],
        ["--license-notices", "--license-notices"],
        ["--uninstall", "--no-launch"], ["--no-launch", "--uninstall"],
        ["--uninstall", "--license-notices"], ["--license-notices", "--uninstall"],
        ["--license-notices", "--quiet"], ["--quiet", "--license-notices"],
        ["--license-notices", "--no-launch"], ["--no-launch", "--license-notices"],
        ["--bogus", "--license-notices"], ["x", "--uninstall"], ["--help", "--quiet"], ["-?"],
    ]
    # Wine starts a program in seconds; the cases are independent, so run a few at once.
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        results = list(pool.map(run_exe, usage_errors))
    for args, (code, out, err) in zip(usage_errors, results):
        check(code == 2, f"{args!r}: exit code {code}, expected 2")
        check(out == b"", f"{args!r}: wrote {len(out)} bytes to standard output")
        # One line naming what was not accepted, then the usage text.
        problem, _, rest = err.partition(b"\n")
        check(problem != b"" and b"Usage: tessaro-setup.exe" not in problem and rest.startswith(b"Tessaro Setup ")
              and b"\nUsage: tessaro-setup.exe " in rest, f"{args!r}: wrote {err!r} to standard error")

    # The usage text on standard output, exactly as a command line that is not accepted shows
    # it after its problem line.
    expected_usage = results[0][2].partition(b"\n")[2]
    for args in (["--help"], ["-h"], ["/?"]):
        code, out, err = run_exe(args)
        check(code == 0, f"{args!r}: exit code {code}")
        check(out == expected_usage, f"{args!r}: wrote {out!r}")
        check(err == b"", f"{args!r}: wrote {err!r} to standard error")


def notices():
    with open(NOTICES_TXT, "rb") as f:
        expected = f.read()
    code, out, err = run_exe(["--license-notices"])
    check(code == 0, f"--license-notices: exit code {code}")
    check(out == expected, f"--license-notices: {len(out)} bytes differ from the {len(expected)} generated")
    check(out.startswith(b"THIRD-PARTY SOFTWARE NOTICES\n"), "output does not begin with the heading line")
    check(out.endswith(b"\n") and not out.endswith(b"\n\n"), "output does not end with exactly one line feed")
    check(b"\r" not in out, "output holds a carriage return")
    check(err == b"", f"--license-notices wrote {err!r} to standard error")

    # Started the way the desktop starts it, the program has no standard output: the
    # text is dropped and the run still succeeds.
    env = dict(os.environ, WINEDEBUG="-all")
    started = subprocess.run([WINE_RUN, PREFIX, "start", "/wait", "/unix", EXE, "--license-notices"],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
    check(started.returncode == 0, f"without standard output: exit code {started.returncode}")
    check(started.stdout == b"", "without standard output: something arrived")

    # A standard output that takes nothing: the run fails.
    with open("/dev/full", "wb") as full:
        code, _, err = run_exe(["--license-notices"], stdout=full)
    check(code == 1, f"--license-notices into a full device: exit code {code}, expected 1")


def resource(work, type_id, name):
    path = os.path.join(work, f"res-{type_id}-{name}")
    subprocess.run(["wrestool", "-x", "--raw", f"--type={type_id}", f"--name={name}", f"--output={path}", EXE],
                   check=True)
    with open(path, "rb") as f:
        return f.read()


def version_strings(block):
    """The string table of a VS_VERSIONINFO resource, parsed by its record layout."""
    strings = {}

    def walk(offset, end, depth):
        while offset + 6 <= end:
            length, value_length, kind = struct.unpack_from("<HHH", block, offset)
            if length == 0:
                return
            key_end = offset + 6
            while block[key_end:key_end + 2] != b"\0\0":
                key_end += 2
            key = block[offset + 6:key_end].decode("utf-16-le")
            value_at = (key_end + 2 + 3) & ~3
            if depth == 3:
                raw = block[value_at:value_at + 2 * value_length]
                strings[key] = raw.decode("utf-16-le").rstrip("\0")
            else:
                children_at = (value_at + (value_length if kind == 0 else 2 * value_length) + 3) & ~3
                if key in ("VS_VERSION_INFO", "StringFileInfo") or depth == 2:
                    if depth == 2:
                        strings["@table"] = key
                    walk(children_at, offset + length, depth + 1)
            offset = (offset + length + 3) & ~3

    walk(0, len(block), 0)
    return strings


def check_png(image, size):
    """Every chunk's CRC holds, and the image data inflates to size rows of RGBA."""
    at, idat, header = 8, b"", None
    while at < len(image):
        length, kind = struct.unpack_from(">I4s", image, at)
        data = image[at + 8:at + 8 + length]
        (crc,) = struct.unpack_from(">I", image, at + 8 + length)
        check(zlib.crc32(kind + data) == crc, f"PNG chunk {kind!r}: bad CRC")
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", data)
        elif kind == b"IDAT":
            idat += data
        at += 12 + length
    check(header == (size, size, 8, 6, 0, 0, 0), f"PNG header {header}")
    check(len(zlib.decompress(idat)) == size * (1 + 4 * size), "PNG image data has the wrong size")


def check_bitmap(image, size):
    """A 32-bit bitmap of twice the height (colour and mask) with some opaque pixels."""
    header = struct.unpack_from("<IiiHHI", image, 0)
    check(header == (40, size, 2 * size, 1, 32, 0), f"bitmap header {header} for {size} pixels")
    mask_bytes = (size + 31) // 32 * 4 * size
    check(len(image) == 40 + 4 * size * size + mask_bytes, f"bitmap of {size} pixels has {len(image)} bytes")
    alphas = image[40 + 3:40 + 4 * size * size:4]
    check(max(alphas) == 255 and min(alphas) == 0, f"bitmap of {size} pixels: no opaque and clear pixels")


def resources():
    with tempfile.TemporaryDirectory() as work:
        listing = subprocess.run(["wrestool", "-l", EXE], stdout=subprocess.PIPE, check=True, text=True).stdout
        check(listing.count("[type=group_icon") == 1, "not exactly one icon group")

        group = os.path.join(work, "group.ico")
        subprocess.run(["wrestool", "-x", "--type=14", "--name=1", f"--output={group}", EXE], check=True)
        images = subprocess.run(["icotool", "-l", group], stdout=subprocess.PIPE, check=True, text=True).stdout
        found = [line.split() for line in images.splitlines() if line.strip()]
        sizes = [int(next(f.split("=")[1] for f in fields if f.startswith("--width="))) for fields in found]
        depths = {next(f.split("=")[1] for f in fields if f.startswith("--bit-depth=")) for fields in found}
        check(sizes == [16, 20, 24, 32, 40, 48, 64, 256], f"icon sizes {sizes}")
        check(depths == {"32"}, f"icon bit depths {depths}")
        for name, size in zip(range(1, 9), sizes):
            image = resource(work, 3, name)
            is_png = image.startswith(b"\x89PNG\r\n\x1a\n")
            check(is_png == (name == 8), f"icon image {name}: PNG is {is_png}")
            if is_png:
                check_png(image, size)
            else:
                check_bitmap(image, size)

        with open(os.path.join(SOURCE_DIR, "resources", "setup.manifest"), "rb") as f:
            check(resource(work, 24, 1) == f.read(), "the application manifest differs from resources/setup.manifest")
        extracted = os.path.join(work, "pe")
        os.mkdir(extracted)
        subprocess.run(["peres", "-x", EXE], cwd=extracted, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       check=True)
        with open(os.path.join(extracted, "resources", "manifests", "1.xml"), "rb") as f:
            manifest = f.read().decode("utf-8")
        for needle in ['level="asInvoker" uiAccess="false"', 'Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"',
                       ">true/pm</dpiAware>", ">PerMonitorV2</dpiAwareness>",
                       'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"',
                       'processorArchitecture="*" publicKeyToken="6595b64144ccf1df"']:
            check(needle in manifest, f"manifest lacks {needle}")
        check(manifest.count("<supportedOS") == 1, "not exactly one supportedOS")

        block = resource(work, 16, 1)
        fixed_at = block.find(struct.pack("<I", 0xFEEF04BD))
        signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", block, fixed_at)
        check((file_ms, file_ls, product_ms, product_ls) == (0x10000, 0, 0x10000, 0), "fixed versions are not 1.0.0.0")
        file_type = struct.unpack_from("<I", block, fixed_at + 36)[0]
        check(file_type == 1, f"file type {file_type}, expected application (1)")
        strings = version_strings(block)
        expected = {
            "@table": "040904B0", "FileDescription": "Tessaro Setup", "FileVersion": SETUP_VERSION,
            "ProductVersion": SETUP_VERSION, "InternalName": "tessaro-setup",
            "OriginalFilename": "tessaro-setup.exe", "ProductName": "Tessaro", "CompanyName": "Quillmore",
            "LegalCopyright": LEGAL_COPYRIGHT,
        }
        check(strings == expected, f"version strings {strings}")


def imports():
    with open(os.path.join(SOURCE_DIR, "tests", "wine", "entry", "allowed_imports.txt")) as f:
        allowed = {line.strip().lower() for line in f if line.strip() and not line.startswith("#")}
    dump = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", EXE], stdout=subprocess.PIPE, check=True,
                          text=True).stdout
    dlls = [line.split("DLL Name:")[1].strip().lower() for line in dump.splitlines() if "DLL Name:" in line]
    check(bool(dlls), "no imports found")
    for dll in dlls:
        check(dll in allowed, f"imports {dll}, which is not in the allowlist")
    check("rstrtmgr.dll" not in dlls, "imports rstrtmgr.dll")
    # The linker imports only what the program calls: the call that keeps every later DLL
    # load out of the program's own folder is there.
    check(any(line.split()[-1:] == ["SetDefaultDllDirectories"] for line in dump.splitlines()),
          "does not call SetDefaultDllDirectories")
    # A windowless GUI program, and nothing in its header that changes from build to build.
    check("(Windows GUI)" in next((l for l in dump.splitlines() if l.startswith("Subsystem")), ""),
          "the subsystem is not Windows GUI")
    check(any(l.startswith("Time/Date") and "1970" in l for l in dump.splitlines()), "the PE header has a timestamp")


if __name__ == "__main__":
    CHECK, WINE_RUN, PREFIX, EXE, NOTICES_TXT, SOURCE_DIR = sys.argv[1:7]
    SETUP_VERSION, LEGAL_COPYRIGHT = (sys.argv[7:9] + ["", ""])[:2]
    {"command-line": command_line, "notices": notices, "resources": resources, "imports": imports}[CHECK]()
    sys.exit(1 if failures else 0)
