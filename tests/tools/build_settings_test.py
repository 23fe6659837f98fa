#!/usr/bin/env python3
"""Configuring the project with a build setting that the setup could not use fails before
anything is built, with a message naming the setting, and each fault has a message of its
own. Each case configures a fresh build folder.

Usage: build_settings_test.py SOURCE_DIR WORK_DIR HOST_BIN
HOST_BIN holds the built packer, which checks a payload list when configuring.
"""
import concurrent.futures
import os
import pathlib
import shutil
import subprocess
import sys

SOURCE, WORK, HOST_BIN = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2]), pathlib.Path(sys.argv[3])
TOOLCHAIN = SOURCE / "cmake" / "mingw-w64-x86_64.cmake"
CLIENT = WORK / "client"
PASSPHRASE_VARIABLE = "TESSARO_TEST_SIGNING_PASSPHRASE"


def refused(name, value):
    return f'{name} is "{value}", which is not accepted: only '


def list_fault(line, text):
    return f"tessaro-pack: {CLIENT}/{line}: {text}"


def make_client():
    """A client folder with its files and lists, a signing certificate and keys, plain and encrypted."""
    shutil.rmtree(CLIENT, ignore_errors=True)
    CLIENT.mkdir(parents=True)
    (CLIENT / "tessaro-desktop.exe").write_bytes(b"MZ client")
    (CLIENT / "README.txt").write_text("read me\n")
    (CLIENT / "plugins").mkdir()
    (CLIENT / "sound.list").write_text("program tessaro-desktop.exe\nfile README.txt\n")
    (CLIENT / "faulty.list").write_text("program tessaro-desktop.exe\nfile README.txt\nfile missing.dll\n"
                                        "file readme.TXT\nfile plugins\nfile Uninstall.exe\n")
    for key, encryption in (("plain.key", ["-noenc"]), ("encrypted.key", ["-passout", "pass:secret"])):
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-days", "1", "-subj", "/CN=Test",
                        "-keyout", str(CLIENT / key), "-out", str(CLIENT / "signing.pem"), *encryption],
                       check=True, capture_output=True)


def client_build(**settings):
    return {"TESSARO_PAYLOAD_LIST": str(CLIENT / "sound.list"), "TESSARO_HOST_BIN": str(HOST_BIN), **settings}


def signed(key, **settings):
    return client_build(TESSARO_SIGN_CERT=str(CLIENT / "signing.pem"), TESSARO_SIGN_KEY=str(CLIENT / key), **settings)


# (case, settings, cross build?, the messages of the refusal, [] when accepted)
CASES = [
    ("build-metadata", {"TESSARO_SETUP_VERSION": "2.0.0+build.7"}, False,
     [refused("TESSARO_SETUP_VERSION", "2.0.0+build.7")]),
    ("two-parts", {"TESSARO_SETUP_VERSION": "1.2"}, False, [refused("TESSARO_SETUP_VERSION", "1.2")]),
    ("leading-zero", {"TESSARO_SETUP_VERSION": "01.2.3"}, False, [refused("TESSARO_SETUP_VERSION", "01.2.3")]),
    ("quoted-version", {"TESSARO_SETUP_VERSION": '1.0.0-"x"'}, False, [refused("TESSARO_SETUP_VERSION", '1.0.0-"x"')]),
    ("version-beyond-the-version-block", {"TESSARO_SETUP_VERSION": "2.70000.1"}, True,
     [refused("TESSARO_SETUP_VERSION", "2.70000.1") + "versions whose three numbers are at most 65535 are accepted"]),
    ("version-block", client_build(TESSARO_SETUP_VERSION="2.3.1"), True, []),
    ("quoted-copyright", {"TESSARO_LEGAL_COPYRIGHT": 'Copyright "Quillmore"'}, False,
     [refused("TESSARO_LEGAL_COPYRIGHT", 'Copyright "Quillmore"')]),
    ("backslash-copyright", {"TESSARO_LEGAL_COPYRIGHT": "Quillmore\\n"}, False,
     [refused("TESSARO_LEGAL_COPYRIGHT", "Quillmore\\n")]),
    ("cross-build-metadata", {"TESSARO_SETUP_VERSION": "2.0.0+build.7"}, True,
     [refused("TESSARO_SETUP_VERSION", "2.0.0+build.7")]),
    ("accepted", {"TESSARO_SETUP_VERSION": "2.1.0-rc.1", "TESSARO_LEGAL_COPYRIGHT": "(C) 2026 Quillmore; all rights"},
     False, []),
    ("faulty-list", client_build(TESSARO_PAYLOAD_LIST=str(CLIENT / "faulty.list")), True, [
        f"TESSARO_PAYLOAD_LIST {CLIENT}/faulty.list is not accepted:",
        list_fault("faulty.list:4", f'"readme.TXT" repeats the name "README.txt" of {CLIENT}/faulty.list:2'),
        f'tessaro-pack: argument 3: "uninstall.exe" repeats the name "Uninstall.exe" of {CLIENT}/faulty.list:6',
        list_fault("faulty.list:3", f"cannot read {CLIENT}/missing.dll: No such file or directory"),
        list_fault("faulty.list:5", f"cannot read {CLIENT}/plugins: it is a folder"),
    ]),
    ("no-list", client_build(TESSARO_PAYLOAD_LIST=str(CLIENT / "absent.list")), True,
     [f"tessaro-pack: cannot read {CLIENT}/absent.list"]),
    ("no-packer", client_build(TESSARO_HOST_BIN=str(WORK / "no-tools")), True,
     [f"The payload list is checked by the packer {WORK}/no-tools/tessaro-pack, which is not built yet"]),
    ("signing-files-unreadable", client_build(TESSARO_SIGN_CERT=str(CLIENT / "absent.pem"),
                                              TESSARO_SIGN_KEY=str(CLIENT / "plugins")), True, [
        f"Signing: TESSARO_SIGN_CERT is {CLIENT}/absent.pem, which cannot be read",
        f"Signing: TESSARO_SIGN_KEY is {CLIENT}/plugins, which cannot be read",
    ]),
    ("key-without-certificate-passphrase-unset",
     client_build(TESSARO_SIGN_KEY=str(CLIENT / "encrypted.key"), TESSARO_SIGN_PASSPHRASE_ENV="TESSARO_TEST_UNSET"),
     True, ["Signing: TESSARO_SIGN_CERT is not set",
            "Signing: TESSARO_SIGN_PASSPHRASE_ENV names TESSARO_TEST_UNSET as the environment variable "
            "with the key's passphrase, and it is not set"]),
    ("encrypted-key-without-passphrase", signed("encrypted.key"), True,
     ["Signing: TESSARO_SIGN_KEY is an encrypted key, and TESSARO_SIGN_PASSPHRASE_ENV names no variable with its "
      "passphrase"]),
    ("signed-with-passphrase", signed("encrypted.key", TESSARO_SIGN_PASSPHRASE_ENV=PASSPHRASE_VARIABLE), True, []),
    ("signed-with-plain-key", signed("plain.key"), True, []),
]


def folded(text):
    """CMake wraps its messages; compare them with their white space folded."""
    return " ".join(text.split())


def configure(case):
    name, settings, cross, messages = case
    build = WORK / name
    shutil.rmtree(build, ignore_errors=True)
    command = ["cmake", "-S", str(SOURCE), "-B", str(build)]
    if cross:
        command.append(f"-DCMAKE_TOOLCHAIN_FILE={TOOLCHAIN}")
    command += [f"-D{key}={value}" for key, value in settings.items()]
    environment = {**os.environ, PASSPHRASE_VARIABLE: "secret"}
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=environment)
    stderr = folded(result.stderr)
    problems = []
    if not messages:
        if result.returncode != 0:
            problems.append(f"refused: {stderr}")
        elif "TESSARO_SETUP_VERSION" in settings:
            product = (build / "src" / "generated" / "product.h").read_text()
            if f'SETUP_VERSION = "{settings["TESSARO_SETUP_VERSION"]}"' not in product:
                problems.append("the generated header lacks the version")
            if cross:
                block = ",".join(settings["TESSARO_SETUP_VERSION"].split("-")[0].split(".")) + ",0"
                script = (build / "resources" / "setup.rc").read_text()
                for field in ("FILEVERSION", "PRODUCTVERSION"):
                    if f"{field} {block}\n" not in script:
                        problems.append(f"the resource script lacks {field} {block}")
    elif result.returncode == 0:
        problems.append("configured without complaint")
    else:
        problems += [f"message {stderr!r} lacks {m!r}" for m in messages if folded(m) not in stderr]
        # One message for each fault: no fault is told twice.
        problems += [f"{m!r} more than once" for m in messages if stderr.count(folded(m)) > 1]
        if (build / "Makefile").exists():
            problems.append("the build files were generated despite the refusal")
        if (build / "src" / "generated" / "product.h").exists() and any("TESSARO_SETUP" in m for m in messages):
            problems.append("the header was generated before the check")
    if not problems:
        shutil.rmtree(build, ignore_errors=True)
    return name, problems


def main():
    WORK.mkdir(parents=True, exist_ok=True)
    make_client()
    failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=3) as pool:
        for name, problems in pool.map(configure, CASES):
            print(f"{name}: {'ok' if not problems else '; '.join(problems)}", flush=True)
            failed += bool(problems)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
