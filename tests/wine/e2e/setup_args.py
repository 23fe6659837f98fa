"""The command line of the end-to-end scripts, and what several of them need, shared."""

import argparse
import os
import shutil
import subprocess

import e2e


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


def folders_of(entries):
    """The folders an install makes, outermost first, in the order the entries (role, path) reach them."""
    folders = []
    for _, path in entries:
        parts = path.split("/")
        for depth in range(1, len(parts)):
            folder = "/".join(parts[:depth])
            if folder not in folders:
                folders.append(folder)
    return folders


def installed_files(version, folder, entries, uninstaller):
    """What an install of the entries (role, path) from the client's folder leaves in the install
    folder, by path: their bytes, the uninstaller's and the manifest with the entries' folders."""
    files = {path.replace("/", os.sep): e2e.read(os.path.join(folder, path)) for role, path in entries
             if role != "uninstaller"}
    files["uninstall.exe"] = uninstaller
    files["tessaro-install.txt"] = manifest_text(version, entries, folders_of(entries))
    return files


def folders_on_disk(install_dir):
    """The folders below the install folder, by path in "/" form, spelled as on disk."""
    found = []
    for root, names, _ in os.walk(install_dir):
        found += [os.path.relpath(os.path.join(root, name), install_dir).replace(os.sep, "/") for name in names]
    return sorted(found)


def check_installation(install_dir, what, files, entries):
    """That the install folder holds exactly the files (by path, with their bytes) and the
    folders of the entries."""
    on_disk = e2e.tree(install_dir)
    e2e.check(sorted(on_disk) == sorted(files), f"{what}: the install folder holds {sorted(on_disk)}")
    for name, content in files.items():
        e2e.check(on_disk.get(name) == content, f"{what}: {name} differs")
    folders = folders_on_disk(install_dir)
    e2e.check(folders == sorted(folders_of(entries)), f"{what}: the folders are {folders}")


def manifest_text(version, entries, folders=()):
    text = "# The install manifest of Tessaro, written by its setup. Update and uninstall remove only the files named here.\n"
    text += f"version {version}\n"
    for role, name in entries:
        text += f"{role} {name}\n"
    text += "".join(f"folder {folder}\n" for folder in folders)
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
