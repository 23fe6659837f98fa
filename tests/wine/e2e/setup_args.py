"""The command line of the end-to-end scripts, and what several of them need, shared."""

import argparse
import os
import shutil
import subprocess


def parse():
    parser = argparse.ArgumentParser()
    for name in ("wine-run", "work", "setup", "release-setup", "uninstaller", "release-uninstaller", "payload-dir",
                 "hold-file", "hold-mutex", "version", "source-dir", "host-bin", "release-build"):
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


def client_folder(args, name, files):
    """The demo client copied into the script's folder `name`, with the files (path in "/" form:
    bytes) below it and, appended to its payload list, one tree line per top folder of theirs.
    Returns the folder and those top folders."""
    folder = os.path.join(args.work, name)
    shutil.rmtree(folder, ignore_errors=True)
    shutil.copytree(args.payload_dir, folder)
    for path, content in files.items():
        os.makedirs(os.path.dirname(os.path.join(folder, path)), exist_ok=True)
        with open(os.path.join(folder, path), "wb") as f:
            f.write(content)
    tops = sorted({path.split("/")[0] for path in files})
    with open(os.path.join(folder, "payload.list"), "a", encoding="utf-8") as f:
        f.write("".join(f"tree {top}\n" for top in tops))
    return folder, tops


def build_release_setup(args, version, payload_list):
    """The setup for the tests under Wine of another release: these sources configured with this
    version and payload list. Built in the scripts' shared release build folder, kept between runs
    and between releases, so that only what changed is built again (the scripts that use it do
    not run at once); copied into the script's own folder. Returns the setup and the bytes of the
    uninstaller it carries."""
    subprocess.run(["cmake", "-S", args.source_dir, "--preset", "windows", "-B", args.release_build,
                    f"-DTESSARO_SETUP_VERSION={version}", f"-DTESSARO_PAYLOAD_LIST={payload_list}",
                    f"-DTESSARO_HOST_BIN={args.host_bin}"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", args.release_build, "--target", "tessaro_setup_wine_test", "-j",
                    str(min(os.cpu_count() or 2, 4))], check=True, stdout=subprocess.DEVNULL)
    setup = os.path.join(args.work, f"tessaro-setup-{version}.exe")
    shutil.copy(os.path.join(args.release_build, "wine-test", "tessaro-setup.exe"), setup)
    with open(os.path.join(args.release_build, "wine-test", "uninstall.exe"), "rb") as f:
        return setup, f.read()
