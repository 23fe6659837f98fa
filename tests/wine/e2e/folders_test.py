#!/usr/bin/env python3
"""A client in folders under Wine, in a fresh prefix. Setups built from payload lists with
tree lines install a client with two levels of folders byte for byte, update it to a release
that drops one folder and adds another, and uninstall it to nothing; a file of the user's
inside the plugin folder survives an uninstall, which still succeeds."""

import os

import e2e
import setup_args
from e2e import check

ALPHA = "1.0.0-alpha"
COMMENT = "# The install manifest of Tessaro, written by its setup. Update and uninstall remove only the files named here.\n"

args = setup_args.parse()

FIRST = {
    "plugins/sftp-plugin.dll": b"MZ sftp plugin, first release\x00\x01",
    "plugins/x64/agent.dll": b"MZ agent, first release",
    "locales/de.pak": b"Verbinden",
    "locales/en.pak": b"Connect",
    "legacy/compat.bin": b"\x00" * 300,
}
SECOND = {
    "plugins/sftp-plugin.dll": b"MZ sftp plugin, second release",
    "plugins/x64/agent.dll": b"MZ agent, second release\xff",
    "locales/de.pak": b"Verbinden",
    "locales/en.pak": b"Connect",
    "themes/dark/theme.css": b"body { background: #000 }\n",
}


def client_folder(name, files):
    """The demo client's folder with the files of a release below it, and its payload list
    with one tree line per top folder. Returns the folder and the entries (role, path) in
    payload order, the uninstaller last as the build adds it."""
    folder, tops = setup_args.client_folder(args, name, files)
    entries = setup_args.payload_entries(args.payload_dir)[:-1]
    for top in tops:
        entries += [("file", path) for path in sorted(files) if path.split("/")[0] == top]
    return folder, entries + [("uninstaller", "uninstall.exe")]


def folders_of(entries):
    """The folders an install makes, outermost first, in the order the entries reach them."""
    folders = []
    for _, path in entries:
        parts = path.split("/")
        for depth in range(1, len(parts)):
            folder = "/".join(parts[:depth])
            if folder not in folders:
                folders.append(folder)
    return folders


def expected(version, folder, entries, uninstaller):
    files = {path.replace("/", os.sep): e2e.read(os.path.join(folder, path)) for role, path in entries
             if role != "uninstaller"}
    files["uninstall.exe"] = uninstaller
    text = COMMENT + f"version {version}\n" + "".join(f"{role} {path}\n" for role, path in entries)
    text += "".join(f"folder {f}\n" for f in folders_of(entries)) + "shortcut Tessaro.lnk\n"
    files["tessaro-install.txt"] = text.encode()
    return files


def folders_on_disk():
    found = []
    for root, names, _ in os.walk(prefix.install_dir()):
        found += [os.path.relpath(os.path.join(root, name), prefix.install_dir()).replace(os.sep, "/") for name in names]
    return sorted(found)


def check_installation(what, files, entries):
    on_disk = e2e.tree(prefix.install_dir())
    check(sorted(on_disk) == sorted(files), f"{what}: the install folder holds {sorted(on_disk)}")
    for name, content in files.items():
        check(on_disk.get(name) == content, f"{what}: {name} differs")
    check(folders_on_disk() == sorted(folders_of(entries)), f"{what}: the folders are {folders_on_disk()}")


def run(what, exe, arguments):
    code, out, err = prefix.run(exe, arguments)
    print(f"{what}: exit {code}, stderr {err!r}", flush=True)
    return code, err


first_folder, first_entries = client_folder("first-client", FIRST)
first_setup, first_uninstaller = setup_args.build_release_setup(args, ALPHA, f"{first_folder}/payload.list")
second_folder, second_entries = client_folder("second-client", SECOND)
second_setup, second_uninstaller = setup_args.build_release_setup(args, args.version, f"{second_folder}/payload.list")
prefix = e2e.Prefix(args.wine_run, os.path.join(args.work, "prefix"))
uninstaller = prefix.install_dir("uninstall.exe")

code, err = run("first install", first_setup, ["--quiet"])
check(code == 0 and err == b"", f"first install: exit {code}")
check_installation("first install", expected(ALPHA, first_folder, first_entries, first_uninstaller), first_entries)

code, err = run("update", second_setup, ["--quiet"])
check(code == 0 and err == b"", f"update: exit {code}")
second_files = expected(args.version, second_folder, second_entries, second_uninstaller)
check_installation("update", second_files, second_entries)
check(not os.path.exists(prefix.install_dir("legacy")), "update: the dropped folder legacy is still there")

code, err = run("uninstall", uninstaller, ["--uninstall", "--quiet"])
check(code == 0, f"uninstall: exit {code}")
check(not os.path.exists(prefix.install_dir()), f"uninstall: left {folders_on_disk() if os.path.exists(prefix.install_dir()) else ''}")

code, err = run("install again", second_setup, ["--quiet"])
check(code == 0, f"install again: exit {code}")
users_file = os.path.join("plugins", "my-settings.cfg")
with open(prefix.install_dir(users_file), "wb") as f:
    f.write(b"the user's own settings")
code, err = run("uninstall beside the user's file", uninstaller, ["--uninstall", "--quiet"])
check(code == 0, f"uninstall beside the user's file: exit {code}")
check(err.startswith(b"Tessaro has been removed."), f"uninstall beside the user's file: stderr {err!r}")
check(e2e.tree(prefix.install_dir()) == {users_file: b"the user's own settings"},
      f"uninstall beside the user's file: left {sorted(e2e.tree(prefix.install_dir()))}")
check(folders_on_disk() == ["plugins"], f"uninstall beside the user's file: folders {folders_on_disk()}")

prefix.kill()
e2e.finish()
