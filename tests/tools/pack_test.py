#!/usr/bin/env python3
"""The packer end to end: what it writes, lists, verifies and refuses.

Usage: pack_test.py PATH-TO-TESSARO-PACK
The streams are checked with Python's own zlib, independently of the setup's inflater.
"""
import os
import pathlib
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

PACK = None

FILES = {
    "tessaro-desktop.exe": bytes(range(256)) * 300 + b"MZ" * 1000,
    "docs/THIRD-PARTY-NOTICES.txt": "".join(f"notice line {i}\n" for i in range(2000)).encode(),
    "empty.dat": b"",
    "uninstall.exe": b"uninstaller \x00\x01\x02 bytes",
}

LIST = """# the client
program tessaro-desktop.exe

file docs/THIRD-PARTY-NOTICES.txt
   # an indented comment
file empty.dat
"""


def run(*args):
    return subprocess.run([PACK, *map(str, args)], capture_output=True, text=True)


def read_container(data):
    """The entries as (role, name, size, stored), read by the documented layout."""
    assert data[:8] == b"TSSAROP1", data[:8]
    (count,) = struct.unpack_from("<I", data, 8)
    offset, entries = 12, []
    for _ in range(count):
        role, name_length = struct.unpack_from("<BH", data, offset)
        offset += 3
        name = data[offset:offset + name_length].decode()
        offset += name_length
        size, stored_size = struct.unpack_from("<QQ", data, offset)
        offset += 16
        entries.append((role, name, size, data[offset:offset + stored_size]))
        offset += stored_size
    assert offset == len(data), "bytes after the last entry"
    return entries


class PackTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = pathlib.Path(self.tmp.name)
        for name, content in FILES.items():
            path = self.dir / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_bytes(content)
        (self.dir / "files.list").write_text(LIST)
        # The uninstaller is given after the list, relative to the working folder.
        self.out = self.dir / "payload.bin"
        result = run("create", self.out, self.dir / "files.list", "uninstaller", self.dir / "uninstall.exe")
        self.assertEqual((result.returncode, result.stderr, result.stdout), (0, "", ""))

    def tearDown(self):
        self.tmp.cleanup()

    def test_streams_inflate_to_the_files_in_list_order(self):
        entries = read_container(self.out.read_bytes())
        expected = [
            (1, "tessaro-desktop.exe", "tessaro-desktop.exe"),
            (2, "docs/THIRD-PARTY-NOTICES.txt", "docs/THIRD-PARTY-NOTICES.txt"),
            (2, "empty.dat", "empty.dat"),
            (3, "uninstall.exe", "uninstall.exe"),
        ]
        self.assertEqual([(r, n) for r, n, _, _ in entries], [(r, n) for r, n, _ in expected])
        for (role, name, size, stored), (_, _, source) in zip(entries, expected):
            with self.subTest(name=name):
                self.assertEqual(stored[:2], b"\x78\xda")
                self.assertEqual(zlib.decompress(stored), FILES[source])
                self.assertEqual(size, len(FILES[source]))

    def test_output_is_deterministic(self):
        again = self.dir / "again.bin"
        result = run("create", again, self.dir / "files.list", "uninstaller", self.dir / "uninstall.exe")
        self.assertEqual(result.returncode, 0)
        self.assertEqual(again.read_bytes(), self.out.read_bytes())

    def test_list_shows_roles_names_and_sizes(self):
        entries = read_container(self.out.read_bytes())
        stored = {name: len(s) for _, name, _, s in entries}
        result = run("list", self.out)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(
            result.stdout.splitlines(),
            [
                f"program tessaro-desktop.exe {len(FILES['tessaro-desktop.exe'])} {stored['tessaro-desktop.exe']}",
                f"file docs/THIRD-PARTY-NOTICES.txt {len(FILES['docs/THIRD-PARTY-NOTICES.txt'])} "
                f"{stored['docs/THIRD-PARTY-NOTICES.txt']}",
                f"file empty.dat 0 {stored['empty.dat']}",
                f"uninstaller uninstall.exe {len(FILES['uninstall.exe'])} {stored['uninstall.exe']}",
            ],
        )

    def test_verify_accepts_a_sound_payload_silently(self):
        result = run("verify", self.out)
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, "", ""))

    def test_verify_reports_the_setups_reason(self):
        data = self.out.read_bytes()
        first_stored = 12 + 3 + len("tessaro-desktop.exe") + 16
        size_field = first_stored - 16

        def altered(offset):
            changed = bytearray(data)
            changed[offset] ^= 0x01
            return bytes(changed)

        last_stored_end = len(data)
        cases = [
            ("one trailing byte", data + b"\x00", "payload format: trailing bytes"),
            ("cut short", data[:-1], "payload format: truncated"),
            ("no magic", b"TSSAROP2" + data[8:], "payload format: missing header"),
            ("checksum altered", altered(last_stored_end - 1), "payload damaged"),
            ("size one more", altered(size_field), "payload file has the wrong size"),
        ]
        for what, content, reason in cases:
            with self.subTest(what):
                bad = self.dir / "bad.bin"
                bad.write_bytes(content)
                result = run("verify", bad)
                self.assertEqual((result.returncode, result.stdout, result.stderr), (1, "", reason + "\n"))

    def test_a_container_with_one_of_the_setups_own_names_is_refused_by_the_reader(self):
        def container(names):
            data = b"TSSAROP1" + struct.pack("<I", len(names))
            for role, name in names:
                stored = zlib.compress(b"x", 9)
                data += struct.pack("<BH", role, len(name)) + name.encode() + struct.pack("<QQ", 1, len(stored))
                data += stored
            return data

        for name in ("tessaro-install.txt", "a.dll.tessaro-new", "A.DLL.Tessaro-Old"):
            with self.subTest(name):
                made = self.dir / "made.bin"
                made.write_bytes(container([(1, "p.exe"), (2, name), (3, "u.exe")]))
                for command in ("verify", "list"):
                    result = run(command, made)
                    self.assertEqual((result.returncode, result.stdout, result.stderr),
                                     (1, "", "payload format: name\n"))

    def test_create_refuses_what_the_setup_would_refuse(self):
        (self.dir / "Notes.txt").write_text("a")
        (self.dir / "NOTES.TXT").write_text("b")
        (self.dir / "nul.txt").write_text("c")
        (self.dir / "notes.").write_text("d")
        (self.dir / "client" / "lib").mkdir(parents=True)
        (self.dir / "client" / "lib" / "a.dll").write_text("e")
        (self.dir / "client" / "Lib").write_text("f")
        (self.dir / "client" / "back\\slash.txt").write_text("g")
        (self.dir / "sub").mkdir()
        (self.dir / "sub" / "tessaro-desktop.exe").write_text("h")
        head = "program tessaro-desktop.exe\nuninstaller uninstall.exe\n"
        cases = [
            ("bad role", head + "library empty.dat\n", "bad.list:3: unknown role \"library\""),
            ("device name", head + "file nul.txt\n",
             "bad.list:3: \"nul.txt\" is not a plain path: \"nul.txt\" is a device name to Windows"),
            ("nine names", head + "file a/b/c/d/e/f/g/h/i.txt\n",
             "bad.list:3: \"a/b/c/d/e/f/g/h/i.txt\" is not a plain path: more than 8 names joined by /"),
            ("longer than 1024 units", head + "file " + "/".join(["d" * 255] * 4) + "/ten-chars.\u00e9\n",
             " is not a plain path: longer than 1024 UTF-16 units"),
            ("a file name without room for its staging name", head + "file x/" + "n" * 244 + "\n",
             f"bad.list:3: \"x/{'n' * 244}\" is not a plain path: the file's name \"{'n' * 244}\" is longer than 243 "
             "UTF-16 units"),
            ("a dot at the end", head + "file notes.\n",
             "bad.list:3: \"notes.\" is not a plain path: \"notes.\" ends with a dot or a space"),
            ("a backslash", head + "file client/back\\slash.txt\n",
             "bad.list:3: \"client/back\\slash.txt\" is not a plain path: \"back\\slash.txt\" holds a control "
             "character or one of"),
            ("a folder above the list's", head + "file ../outside.txt\n",
             "bad.list:3: \"../outside.txt\" lies outside the folder of the list"),
            ("an absolute path", head + "file /etc/hostname\n",
             "bad.list:3: \"/etc/hostname\" lies outside the folder of the list"),
            ("a tree above the list's", head + "tree client/../..\n",
             "bad.list:3: \"client/../..\" lies outside the folder of the list"),
            ("a NUL byte, where the system ends a path", head + "tree ..\0\n",
             "bad.list:3: the path holds a NUL byte, where the system would end it"),
            ("a NUL byte in a file's path", head + "file ..\0/outside.txt\n",
             "bad.list:3: the path holds a NUL byte, where the system would end it"),
            ("a program in a folder", "program sub/tessaro-desktop.exe\nuninstaller uninstall.exe\n",
             "bad.list:1: \"sub/tessaro-desktop.exe\": the program lies at the top of the folder"),
            ("a file under a file", head + "file client/Lib\nfile client/lib/a.dll\n",
             "bad.list:4: \"client/lib/a.dll\" lies in \"client/Lib\", which is a file (bad.list:3)"),
            ("a file where a folder belongs", head + "file client/lib/a.dll\nfile client/Lib\n",
             "bad.list:4: \"client/Lib\" is a file where the folder of \"client/lib/a.dll\" (bad.list:3) belongs"),
            ("a tree with a name the rules refuse", head + "tree client\n",
             "bad.list:3: \"client/back\\slash.txt\" is not a plain path"),
            ("a tree of a file", head + "tree empty.dat\n", "bad.list:3: \"empty.dat\" is not a folder"),
            ("a tree without a path", head + "tree\n", "bad.list:3: expected tree PATH"),
            ("names differing in case", head + "file Notes.txt\n# x\nfile NOTES.TXT\n",
             "bad.list:5: \"NOTES.TXT\" repeats the name \"Notes.txt\" of bad.list:3"),
            ("two programs", head + "program empty.dat\n", "bad.list:3: a second program (the first is bad.list:1)"),
            ("two uninstallers", head + "uninstaller empty.dat\n",
             "bad.list:3: a second uninstaller (the first is bad.list:2)"),
            ("no uninstaller", "program tessaro-desktop.exe\n", "bad.list: no uninstaller entry"),
            ("no program", "uninstaller uninstall.exe\n", "bad.list: no program entry"),
            ("missing file", head + "file absent.txt\n", "bad.list:3: cannot read"),
            ("role without path", head + "file\n", "bad.list:3: expected ROLE PATH"),
        ]
        own = "is a name the setup keeps for its own files (tessaro-install.txt and names ending in " \
              ".tessaro-new or .tessaro-old, in any letter case)"
        for name in ("tessaro-install.txt", "lib.dll.tessaro-new", "LIB.DLL.TESSARO-OLD", "Tessaro-Install.TXT"):
            (self.dir / name).write_text("collides")
            cases.append((name, head + "file " + name + "\n", f"bad.list:3: \"{name}\" {own}"))
        cases.append(("an own name as the program", "program tessaro-install.txt\nuninstaller uninstall.exe\n",
                      f"bad.list:1: \"tessaro-install.txt\" {own}"))
        out = self.dir / "refused.bin"
        for what, text, message in cases:
            (self.dir / "bad.list").write_text(text)
            for command in (["create", str(out), "bad.list"], ["check", "bad.list"]):
                with self.subTest(what, command=command[0]):
                    result = subprocess.run([PACK, *command], capture_output=True, text=True, cwd=self.dir)
                    self.assertEqual(result.returncode, 1)
                    self.assertIn(message, result.stderr)
                    self.assertFalse(out.exists())

    def test_every_fault_of_a_list_is_reported_on_a_line_of_its_own(self):
        (self.dir / "plugins").mkdir()
        (self.dir / "bad.list").write_text("program tessaro-desktop.exe\nfile absent.dll\nfile EMPTY.DAT\n"
                                           "file empty.dat\nfile plugins\nfile tessaro-install.txt\n")
        expected = [
            'tessaro-pack: bad.list:4: "empty.dat" repeats the name "EMPTY.DAT" of bad.list:3',
            'tessaro-pack: bad.list:6: "tessaro-install.txt" is a name the setup keeps for its own files '
            '(tessaro-install.txt and names ending in .tessaro-new or .tessaro-old, in any letter case)',
            "tessaro-pack: bad.list: no uninstaller entry",
            "tessaro-pack: bad.list:2: cannot read absent.dll: No such file or directory",
            "tessaro-pack: bad.list:3: cannot read EMPTY.DAT: No such file or directory",
            "tessaro-pack: bad.list:5: cannot read plugins: it is a folder",
            "tessaro-pack: bad.list:6: cannot read tessaro-install.txt: No such file or directory",
        ]
        before = sorted(p.name for p in self.dir.iterdir())
        out = self.dir / "refused.bin"
        for command in (["create", str(out), "bad.list"], ["check", "bad.list"]):
            with self.subTest(command[0]):
                result = subprocess.run([PACK, *command], capture_output=True, text=True, cwd=self.dir)
                self.assertEqual((result.returncode, result.stdout, result.stderr.splitlines()), (1, "", expected))
                self.assertEqual(sorted(p.name for p in self.dir.iterdir()), before)

    def test_check_takes_the_entries_the_build_adds_before_their_files_exist(self):
        (self.dir / "client.list").write_text("program tessaro-desktop.exe\nfile empty.dat\n")
        cases = [
            ("an uninstaller still to be built", ["uninstaller", "not-built/uninstall.exe"], 0, ""),
            ("its name collides with a listed one", ["uninstaller", "later/Empty.dat"], 1,
             'tessaro-pack: argument 3: "Empty.dat" repeats the name "empty.dat" of '),
            ("a pair without its path", ["uninstaller"], 1, "tessaro-pack: argument 3: expected ROLE PATH"),
        ]
        for what, pairs, code, message in cases:
            with self.subTest(what):
                result = run("check", self.dir / "client.list", *pairs)
                self.assertEqual((result.returncode, result.stdout), (code, ""))
                self.assertTrue(result.stderr.startswith(message) and (code or not result.stderr), result.stderr)

    def test_an_odd_pair_after_the_list_is_refused(self):
        result = run("create", self.dir / "x.bin", self.dir / "files.list", "uninstaller")
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("argument 4: expected ROLE PATH", result.stderr)

    def test_usage_errors_exit_with_2(self):
        for args in [(), ("list",), ("frobnicate", "x"), ("create", "out"), ("check",)]:
            with self.subTest(args=args):
                result = run(*args)
                self.assertEqual(result.returncode, 2)
                self.assertIn("tessaro-pack create OUT LIST [ROLE PATH]...", result.stderr)


class TreePackTest(unittest.TestCase):
    """A client in folders, taken with tree lines."""
    CLIENT = {
        "tessaro-desktop.exe": b"program",
        "uninstall.exe": b"uninstaller",
        "plugins/sftp-plugin.dll": b"sftp",
        "plugins/x64/agent.dll": b"agent",
        "plugins/README.txt": b"readme",
        "locales/de.pak": b"de",
        "locales/en.pak": b"en",
        "locales/empty/.keep-me-not": None,  # an empty folder: nothing to install
    }
    LIST = "program tessaro-desktop.exe\ntree .\nfile plugins/x64/agent.dll\nuninstaller uninstall.exe\n"

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = pathlib.Path(self.tmp.name) / "client"
        for name, content in self.CLIENT.items():
            path = self.dir / name
            path.parent.mkdir(parents=True, exist_ok=True)
            if content is not None:
                path.write_bytes(content)
        (self.dir / "locales" / "empty" / ".keep-me-not").parent.mkdir(parents=True, exist_ok=True)
        (self.dir / "payload.list").write_text(self.LIST)
        self.out = pathlib.Path(self.tmp.name) / "payload.bin"

    def tearDown(self):
        self.tmp.cleanup()

    def create(self, out=None):
        return run("create", out or self.out, self.dir / "payload.list")

    def test_a_tree_takes_every_file_below_in_name_order_without_the_lines_of_its_own(self):
        result = self.create()
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        entries = read_container(self.out.read_bytes())
        self.assertEqual([(role, name) for role, name, _, _ in entries], [
            (1, "tessaro-desktop.exe"),
            (2, "locales/de.pak"),
            (2, "locales/en.pak"),
            (2, "plugins/README.txt"),
            (2, "plugins/sftp-plugin.dll"),
            (2, "plugins/x64/agent.dll"),
            (3, "uninstall.exe"),
        ])
        for _, name, size, stored in entries:
            with self.subTest(name=name):
                self.assertEqual(zlib.decompress(stored), self.CLIENT[name])
        listed = run("list", self.out).stdout.splitlines()
        self.assertEqual([line.split()[:2] for line in listed], [["program", "tessaro-desktop.exe"],
                         ["file", "locales/de.pak"], ["file", "locales/en.pak"], ["file", "plugins/README.txt"],
                         ["file", "plugins/sftp-plugin.dll"], ["file", "plugins/x64/agent.dll"],
                         ["uninstaller", "uninstall.exe"]])
        self.assertEqual(run("verify", self.out).returncode, 0)

    def test_a_tree_of_a_subfolder_names_its_files_from_the_lists_folder(self):
        (self.dir / "payload.list").write_text("program tessaro-desktop.exe\ntree plugins\nuninstaller uninstall.exe\n")
        self.assertEqual(self.create().returncode, 0)
        names = [name for _, name, _, _ in read_container(self.out.read_bytes())]
        self.assertEqual(names, ["tessaro-desktop.exe", "plugins/README.txt", "plugins/sftp-plugin.dll",
                                 "plugins/x64/agent.dll", "uninstall.exe"])

    def test_output_is_deterministic(self):
        self.assertEqual(self.create().returncode, 0)
        again = pathlib.Path(self.tmp.name) / "again.bin"
        # Files made in another order give the same container.
        for name in ("plugins/sftp-plugin.dll", "locales/de.pak"):
            path = self.dir / name
            content = path.read_bytes()
            path.unlink()
            path.write_bytes(content)
        self.assertEqual(self.create(again).returncode, 0)
        self.assertEqual(again.read_bytes(), self.out.read_bytes())

    def test_a_name_that_collides_is_refused_with_the_line_and_nothing_is_written(self):
        (self.dir / "payload.list").write_text(self.LIST + "file PLUGINS/README.txt\n")
        (self.dir / "PLUGINS").mkdir()
        (self.dir / "PLUGINS" / "README.txt").write_text("again")
        result = self.create()
        self.assertEqual(result.returncode, 1)
        self.assertIn('payload.list:5: "PLUGINS/README.txt" repeats the name "plugins/README.txt" of '
                      f'{self.dir / "payload.list"}:2', result.stderr)
        self.assertFalse(self.out.exists())

    def test_a_tree_packs_the_names_clients_ship_and_a_line_keeps_the_spaces_of_its_path(self):
        shipped = {
            "libstdc++-6.dll": b"runtime",
            "THIRD-PARTY NOTICES.txt": b"notices",
            "icons/icon@2x.png": b"png",
            "licenses/gcc-runtime/libstdc++ NOTICE.txt": b"gcc",
            "share/locale/fr/donn\u00e9es.txt": b"fr",
            "share/\u8a2d\u5b9a.ini": b"ja",
            ".config/defaults.ini": b"defaults",
            "a+b (1).txt": b"plus",
        }
        for name, content in shipped.items():
            (self.dir / name).parent.mkdir(parents=True, exist_ok=True)
            (self.dir / name).write_bytes(content)
        (self.dir / "payload.list").write_text(
            "program tessaro-desktop.exe\nfile \t libstdc++-6.dll\nfile THIRD-PARTY NOTICES.txt \t \n"
            "file a+b (1).txt\ntree icons\ntree licenses\ntree share\ntree .config\nuninstaller uninstall.exe\n",
            encoding="utf-8")
        result = self.create()
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        entries = read_container(self.out.read_bytes())
        self.assertEqual([name for _, name, _, _ in entries], [
            "tessaro-desktop.exe", "libstdc++-6.dll", "THIRD-PARTY NOTICES.txt", "a+b (1).txt", "icons/icon@2x.png",
            "licenses/gcc-runtime/libstdc++ NOTICE.txt", "share/locale/fr/donn\u00e9es.txt", "share/\u8a2d\u5b9a.ini",
            ".config/defaults.ini", "uninstall.exe"])
        for _, name, _, stored in entries[1:-1]:
            with self.subTest(name=name):
                self.assertEqual(zlib.decompress(stored), shipped[name])
        self.assertEqual(run("verify", self.out).returncode, 0)

    def test_a_tree_refuses_each_file_the_name_rules_refuse_by_its_name(self):
        for name in ("share/CON.txt", "share/notes.", "share/a:b.txt", "share/\u00c4.txt", "share/\u00e4.TXT"):
            (self.dir / name).parent.mkdir(parents=True, exist_ok=True)
            (self.dir / name).write_bytes(b"x")
        (self.dir / "payload.list").write_text(self.LIST.replace("tree .\n", "tree share\n"))
        result = self.create()
        self.assertEqual(result.returncode, 1)
        line = f"{self.dir / 'payload.list'}:2"
        for message in ('"share/CON.txt" is not a plain path: "CON.txt" is a device name to Windows',
                        '"share/a:b.txt" is not a plain path: "a:b.txt" holds a control character',
                        '"share/notes." is not a plain path: "notes." ends with a dot or a space',
                        f'"share/\u00e4.TXT" repeats the name "share/\u00c4.txt" of {line}'):
            self.assertIn(f"{line}: {message}", result.stderr)
        self.assertFalse(self.out.exists())

    def test_a_link_to_a_folder_is_refused(self):
        os.symlink(self.dir / "locales", self.dir / "plugins" / "linked")
        result = self.create()
        self.assertEqual(result.returncode, 1)
        self.assertIn('payload.list:2: "plugins/linked" is a link to a folder', result.stderr)
        self.assertFalse(self.out.exists())


def large_program(size):
    """Bytes that compress, but not to nothing, the same on every run."""
    words = [b"mov ", b"rax, ", b"call ", b"0x%04x ", b"ret\n", b"\x00\x01"]
    out, state = bytearray(), 12345
    while len(out) < size:
        state = (state * 1103515245 + 12345) % 2**32
        word = words[(state >> 16) % len(words)]
        out += word % (state & 0xFFFF) if b"%" in word else word
    return bytes(out[:size])


class SegmentedPackTest(unittest.TestCase):
    """A program above the segmenting threshold: flushed every MiB, its table after the stream."""
    SEGMENT = 1024 * 1024
    CONTENT = large_program(5 * 1024 * 1024 + 1000)

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.dir = pathlib.Path(cls.tmp.name)
        (cls.dir / "tessaro-desktop.exe").write_bytes(cls.CONTENT)
        (cls.dir / "uninstall.exe").write_bytes(b"uninstaller")
        (cls.dir / "files.list").write_text("program tessaro-desktop.exe\nuninstaller uninstall.exe\n")
        cls.out = cls.dir / "payload.bin"
        result = run("create", cls.out, cls.dir / "files.list")
        assert result.returncode == 0, result.stderr
        cls.data = cls.out.read_bytes()
        cls.stored = read_container(cls.data)[0][3]

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def table(self):
        """The segments (stored start, content start, Adler-32) and where the table begins."""
        self.assertEqual(self.stored[-8:], b"TSSARSEG")
        content_size, count = struct.unpack_from("<QI", self.stored, len(self.stored) - 20)
        self.assertEqual(content_size, len(self.CONTENT))
        start = len(self.stored) - 20 - 20 * count
        return [struct.unpack_from("<QQI", self.stored, start + 20 * k) for k in range(count)], start

    def test_any_reader_inflates_the_one_stream(self):
        self.assertEqual(self.stored[:2], b"\x78\xda")
        self.assertEqual(zlib.decompress(self.stored), self.CONTENT)

    def test_every_segment_inflates_on_its_own_to_its_recorded_part(self):
        segments, table_start = self.table()
        self.assertEqual(len(segments), 6)
        ends = [s for s, _, _ in segments[1:]] + [table_start]
        for k, ((stored_start, content_start, adler), stored_end) in enumerate(zip(segments, ends)):
            with self.subTest(segment=k):
                self.assertEqual(content_start, k * self.SEGMENT)
                part = self.CONTENT[content_start:content_start + self.SEGMENT]
                raw = zlib.decompressobj(-15)
                self.assertEqual(raw.decompress(self.stored[stored_start:stored_end]), part)
                self.assertEqual(adler, zlib.adler32(part))
        # The last segment ends the stream, and the trailer follows it right before the table.
        self.assertEqual(raw.unused_data, struct.pack(">I", zlib.adler32(self.CONTENT)))

    def test_output_is_deterministic_and_verifies(self):
        again = self.dir / "again.bin"
        self.assertEqual(run("create", again, self.dir / "files.list").returncode, 0)
        self.assertEqual(again.read_bytes(), self.data)
        result = run("verify", self.out)
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, "", ""))

    def test_verify_reports_a_wrong_table_entry_as_damage(self):
        segments, table_start = self.table()
        stored_offset = self.data.index(self.stored)
        changed = bytearray(self.data)
        changed[stored_offset + table_start + 20 * 3 + 16] ^= 0x01  # the fourth segment's Adler-32
        bad = self.dir / "bad.bin"
        bad.write_bytes(bytes(changed))
        result = run("verify", bad)
        self.assertEqual((result.returncode, result.stdout, result.stderr), (1, "", "payload damaged\n"))


if __name__ == "__main__":
    PACK = os.path.abspath(sys.argv.pop(1))
    unittest.main()
