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
first_files = setup_args.installed_files(ALPHA, first_folder, first_entries, first_uninstaller)
setup_args.check_installation(prefix.install_dir(), "first install", first_files, first_entries)

code, err = run("update", second_setup, ["--quiet"])
check(code == 0 and err == b"", f"update: exit {code}")
second_files = setup_args.installed_files(args.version, second_folder, second_entries, second_uninstaller)
setup_args.check_installation(prefix.install_dir(), "update", second_files, second_entries)
check(not os.path.exists(prefix.install_dir("legacy")), "update: the dropped folder legacy is still there")

code, err = run("uninstall", uninstaller, ["--uninstall", "--quiet"])
check(code == 0, f"uninstall: exit {code}")
left = setup_args.folders_on_disk(prefix.install_dir()) if os.path.exists(prefix.install_dir()) else ""
check(not os.path.exists(prefix.install_dir()), f"uninstall: left {left}")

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
left = setup_args.folders_on_disk(prefix.install_dir())
check(left == ["plugins"], f"uninstall beside the user's file: folders {left}")

prefix.kill()
e2e.finish()
