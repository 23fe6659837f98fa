#!/usr/bin/env python3
"""Configuring the project with a build setting that the setup could not use fails, and the
message names the setting and its value. Each case configures a fresh build folder.

Usage: build_settings_test.py SOURCE_DIR WORK_DIR
"""
import concurrent.futures
import os
import pathlib
import re
import shutil
import subprocess
import sys

SOURCE, WORK = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
TOOLCHAIN = SOURCE / "cmake" / "mingw-w64-x86_64.cmake"

# (case, settings, cross build?, the setting named in the refusal or None when accepted)
CASES = [
    ("build-metadata", {"TESSARO_SETUP_VERSION": "2.0.0+build.7"}, False, "TESSARO_SETUP_VERSION"),
    ("two-parts", {"TESSARO_SETUP_VERSION": "1.2"}, False, "TESSARO_SETUP_VERSION"),
    ("leading-zero", {"TESSARO_SETUP_VERSION": "01.2.3"}, False, "TESSARO_SETUP_VERSION"),
    ("quoted-version", {"TESSARO_SETUP_VERSION": '1.0.0-"x"'}, False, "TESSARO_SETUP_VERSION"),
    ("quoted-copyright", {"TESSARO_LEGAL_COPYRIGHT": 'Copyright "Quillmore"'}, False, "TESSARO_LEGAL_COPYRIGHT"),
    ("backslash-copyright", {"TESSARO_LEGAL_COPYRIGHT": "Quillmore\\n"}, False, "TESSARO_LEGAL_COPYRIGHT"),
    ("cross-build-metadata", {"TESSARO_SETUP_VERSION": "2.0.0+build.7"}, True, "TESSARO_SETUP_VERSION"),
    ("accepted", {"TESSARO_SETUP_VERSION": "2.1.0-rc.1", "TESSARO_LEGAL_COPYRIGHT": "(C) 2026 Quillmore; all rights"},
     False, None),
]


def configure(case):
    name, settings, cross, refused = case
    build = WORK / name
    shutil.rmtree(build, ignore_errors=True)
    command = ["cmake", "-S", str(SOURCE), "-B", str(build)]
    if cross:
        command.append(f"-DCMAKE_TOOLCHAIN_FILE={TOOLCHAIN}")
    command += [f"-D{key}={value}" for key, value in settings.items()]
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    # CMake wraps the message; compare it with its white space folded.
    message = " ".join(result.stderr.split())
    problems = []
    if refused is None:
        if result.returncode != 0:
            problems.append(f"refused: {message}")
        else:
            product = (build / "src" / "generated" / "product.h").read_text()
            if f'SETUP_VERSION = "{settings["TESSARO_SETUP_VERSION"]}"' not in product:
                problems.append("the generated header lacks the version")
    else:
        value = settings[refused]
        expected = f'{refused} is "{value}", which is not accepted: only '
        if result.returncode == 0:
            problems.append("configured without complaint")
        elif expected not in message:
            problems.append(f"message {message!r} lacks {expected!r}")
        elif (build / "src" / "generated" / "product.h").exists():
            problems.append("the header was generated before the check")
    if not problems:
        shutil.rmtree(build, ignore_errors=True)
    return name, problems


def main():
    WORK.mkdir(parents=True, exist_ok=True)
    failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=3) as pool:
        for name, problems in pool.map(configure, CASES):
            print(f"{name}: {'ok' if not problems else '; '.join(problems)}", flush=True)
            failed += bool(problems)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
