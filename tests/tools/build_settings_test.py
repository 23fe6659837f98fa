#!/usr/bin/env python3
"""Configuring the project with a build setting that the setup could not use fails before
anything is built, with a message naming the setting, and each fault has a message of its
own. Each case configures a fresh build folder.

A configure first builds the host program that checks the settings, unless its folder holds one
newer than the program's sources. The first native and the first cross case build it; the other
cases find a copy of the one of their kind in their folder, so that it is compiled twice, not
once per case.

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
    # signing.pem is encrypted.key's certificate (the last one made).
    for name, password in (("signing.p12", "secret"), ("other-password.p12", "other")):
        subprocess.run(["openssl", "pkcs12", "-export", "-in", str(CLIENT / "signing.pem"),
                        "-inkey", str(CLIENT / "encrypted.key"), "-passin", "pass:secret",
                        "-passout", f"pass:{password}", "-out", str(CLIENT / name)], check=True, capture_output=True)
    subprocess.run(["openssl", "pkey", "-in", str(CLIENT / "encrypted.key"), "-passin", "pass:secret",
                    "-aes256", "-passout", "pass:other", "-out", str(CLIENT / "other-passphrase.key")],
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
    ("key-of-another-passphrase", signed("other-passphrase.key", TESSARO_SIGN_PASSPHRASE_ENV=PASSPHRASE_VARIABLE),
     True, [f"Signing: The key {CLIENT}/other-passphrase.key cannot be opened with the passphrase that "
            "TESSARO_SIGN_PASSPHRASE_ENV names"]),
    ("pkcs12-of-another-password",
     client_build(TESSARO_SIGN_PKCS12=str(CLIENT / "other-password.p12"),
                  TESSARO_SIGN_PASSPHRASE_ENV=PASSPHRASE_VARIABLE),
     True, [f"Signing: The PKCS#12 file {CLIENT}/other-password.p12 cannot be opened with the passphrase that "
            "TESSARO_SIGN_PASSPHRASE_ENV names"]),
    ("pkcs12-with-a-key-too", client_build(TESSARO_SIGN_PKCS12=str(CLIENT / "signing.p12"),
                                           TESSARO_SIGN_KEY=str(CLIENT / "plain.key"),
                                           TESSARO_SIGN_PASSPHRASE_ENV=PASSPHRASE_VARIABLE),
     True, ["Signing: TESSARO_SIGN_PKCS12 holds the certificate and the key: TESSARO_SIGN_CERT, TESSARO_SIGN_KEY "
            "and TESSARO_SIGN_PKCS11_MODULE are not used with it"]),
    ("pkcs11-faults", client_build(TESSARO_SIGN_PKCS11_MODULE=str(CLIENT / "absent.so"),
                                   TESSARO_SIGN_KEY=str(CLIENT / "plain.key")), True, [
        f"Signing: TESSARO_SIGN_PKCS11_MODULE is {CLIENT}/absent.so, which cannot be read",
        f'Signing: TESSARO_SIGN_KEY is "{CLIENT}/plain.key", not the pkcs11: URI of the key on the token',
        "Signing: TESSARO_SIGN_CERT is not set",
    ]),
    ("timestamp-server-no-url",
     signed("plain.key", TESSARO_SIGN_TIMESTAMP_URLS="ftp://stamps.example;http://ok.example"), True,
     ['Signing: TESSARO_SIGN_TIMESTAMP_URLS holds "ftp://stamps.example", which is not an http:// or https:// '
      "address"]),
    ("signed-with-pkcs12", client_build(TESSARO_SIGN_PKCS12=str(CLIENT / "signing.p12"),
                                        TESSARO_SIGN_PASSPHRASE_ENV=PASSPHRASE_VARIABLE,
                                        TESSARO_SIGN_TIMESTAMP_URLS="http://a.example;https://b.example"), True, []),
]


def folded(text):
    """CMake wraps its messages; compare them with their white space folded."""
    return " ".join(text.split())


def checker_in(build):
    return build / "build-setting-check" / "tessaro-check-setting"


def configure(case, checker=None, keep_checker=None):
    """The problems of one case. The checker, when given, is placed in the fresh folder first;
    the one that the configure built is copied to keep_checker, when given."""
    name, settings, cross, messages = case
    build = WORK / name
    shutil.rmtree(build, ignore_errors=True)
    if checker:
        checker_in(build).parent.mkdir(parents=True)
        shutil.copy(checker, checker_in(build))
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
    if keep_checker and checker_in(build).exists():
        shutil.copy(checker_in(build), keep_checker)
    if not problems:
        shutil.rmtree(build, ignore_errors=True)
    return name, problems


def main():
    WORK.mkdir(parents=True, exist_ok=True)
    make_client()
    kept = {cross: WORK / f"checker-{'cross' if cross else 'native'}" for cross in (False, True)}
    for checker in kept.values():
        checker.unlink(missing_ok=True)
    first = [next(case for case in CASES if case[2] == cross) for cross in (False, True)]
    with concurrent.futures.ThreadPoolExecutor(max_workers=3) as pool:
        results = dict(pool.map(lambda case: configure(case, keep_checker=kept[case[2]]), first))
        results.update(pool.map(lambda case: configure(case, kept[case[2]] if kept[case[2]].exists() else None),
                                [case for case in CASES if case not in first]))
    failed = 0
    for name, *_ in CASES:
        print(f"{name}: {'ok' if not results[name] else '; '.join(results[name])}", flush=True)
        failed += bool(results[name])
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
