#!/usr/bin/env python3
"""The package manifests that scripts/winget-manifest writes for a built setup.

Usage: winget_manifest_test.py SETUP.exe BUILD_DIR
The expected version and application id are read from BUILD_DIR (its cache and the
generated product header), the hash is recomputed from SETUP.exe: nothing is taken from
the script under test. BUILD_DIR/wine-test/tessaro-setup.exe is the Wine test build, which
the script refuses, BUILD_DIR/demo/tessaro-desktop.exe a program without version block.
"""
import hashlib
import pathlib
import re
import subprocess
import sys
import tempfile
import unittest

import yaml

ROOT = pathlib.Path(__file__).resolve().parent.parent.parent
SCRIPT = ROOT / "scripts" / "winget-manifest"
URL = "https://downloads.example.invalid/tessaro/tessaro-setup.exe"
SETUP = BUILD = None


def build_setting(pattern, text):
    match = re.search(pattern, text, re.MULTILINE)
    if not match:
        raise AssertionError(f"{pattern} not found in the build")
    return match.group(1)


def write_manifests(folder, *extra):
    result = subprocess.run([sys.executable, str(SCRIPT), "--setup", str(SETUP), "--url", URL,
                             "--out", str(folder), *extra], capture_output=True, text=True)
    return result


def read(folder, name):
    return yaml.safe_load((folder / name).read_text(encoding="utf-8"))


class ManifestsOfTheBuiltSetup(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.version = build_setting(r"^TESSARO_SETUP_VERSION:STRING=(.*)$",
                                    (BUILD / "CMakeCache.txt").read_text())
        cls.app_id = build_setting(r'APP_ID = "([^"]+)"',
                                   (BUILD / "src" / "generated" / "product.h").read_text())
        cls.sha256 = hashlib.sha256(SETUP.read_bytes()).hexdigest().upper()
        cls.folder_holder = tempfile.TemporaryDirectory()
        cls.folder = pathlib.Path(cls.folder_holder.name)
        result = write_manifests(cls.folder)
        if result.returncode != 0:
            raise AssertionError(f"winget-manifest failed: {result.stderr}")

    @classmethod
    def tearDownClass(cls):
        cls.folder_holder.cleanup()

    def test_writes_exactly_the_three_files_of_the_multi_file_form(self):
        self.assertEqual(sorted(p.name for p in self.folder.iterdir()), [
            "Quillmore.Tessaro.installer.yaml",
            "Quillmore.Tessaro.locale.en-US.yaml",
            "Quillmore.Tessaro.yaml",
        ])

    def test_every_file_names_the_package_version_and_type(self):
        for name, manifest_type in (("Quillmore.Tessaro.yaml", "version"),
                                    ("Quillmore.Tessaro.installer.yaml", "installer"),
                                    ("Quillmore.Tessaro.locale.en-US.yaml", "defaultLocale")):
            with self.subTest(name):
                manifest = read(self.folder, name)
                self.assertEqual(manifest["PackageIdentifier"], "Quillmore.Tessaro")
                self.assertEqual(manifest["PackageVersion"], self.version)
                self.assertEqual(manifest["ManifestType"], manifest_type)
                self.assertEqual(manifest["ManifestVersion"], "1.6.0")

    def test_version_file_points_to_the_default_locale(self):
        self.assertEqual(read(self.folder, "Quillmore.Tessaro.yaml")["DefaultLocale"], "en-US")

    def test_installer_fields(self):
        installer = read(self.folder, "Quillmore.Tessaro.installer.yaml")
        expected = {
            "InstallerType": "exe",
            "Scope": "user",
            "InstallerSwitches": {"Silent": "--quiet", "SilentWithProgress": "--quiet", "Log": '--log "<LOGPATH>"'},
            "UpgradeBehavior": "install",
            "ProductCode": self.app_id,
            "AppsAndFeaturesEntries": [{
                "DisplayName": "Tessaro",
                "Publisher": "Quillmore",
                "DisplayVersion": self.version,
                "ProductCode": self.app_id,
            }],
            "ExpectedReturnCodes": [
                {"InstallerReturnCode": 3, "ReturnResponse": "cancelledByUser"},
                {"InstallerReturnCode": 4, "ReturnResponse": "downgrade"},
                {"InstallerReturnCode": 5, "ReturnResponse": "installInProgress"},
                {"InstallerReturnCode": 6, "ReturnResponse": "packageInUse"},
            ],
            "Installers": [{"Architecture": "x64", "InstallerUrl": URL, "InstallerSha256": self.sha256}],
        }
        for field, value in expected.items():
            with self.subTest(field):
                self.assertEqual(installer[field], value)

    def test_default_locale_fields(self):
        locale = read(self.folder, "Quillmore.Tessaro.locale.en-US.yaml")
        for field, value in {"PackageLocale": "en-US", "Publisher": "Quillmore",
                             "PackageName": "Tessaro"}.items():
            with self.subTest(field):
                self.assertEqual(locale[field], value)
        for required in ("License", "ShortDescription"):
            with self.subTest(required):
                self.assertTrue(locale[required])

    def test_the_setups_own_version_may_be_confirmed(self):
        with tempfile.TemporaryDirectory() as folder:
            result = write_manifests(pathlib.Path(folder), "--version", self.version)
            self.assertEqual(result.returncode, 0, result.stderr)
            for name in ("Quillmore.Tessaro.yaml", "Quillmore.Tessaro.installer.yaml"):
                self.assertEqual(read(pathlib.Path(folder), name)["PackageVersion"], self.version)


class RefusedInputs(unittest.TestCase):
    """Each refusal is one line on standard error, exit code 1, and no manifest written."""

    def test_refusals(self):
        with tempfile.TemporaryDirectory() as holder:
            folder = pathlib.Path(holder)
            plain = folder / "plain.exe"
            plain.write_bytes(b"MZ" + bytes(200))
            version = build_setting(r"^TESSARO_SETUP_VERSION:STRING=(.*)$", (BUILD / "CMakeCache.txt").read_text())
            wine_test = BUILD / "wine-test" / "tessaro-setup.exe"
            demo_client = BUILD / "demo" / "tessaro-desktop.exe"
            cases = [
                ("another version", SETUP, URL, ["--version", "9.9.9"],
                 f"--version 9.9.9 is not the setup's version {version}"),
                ("the version with build metadata", SETUP, URL, ["--version", f"{version}+build5"],
                 f"--version {version}+build5 is not the setup's version {version}"),
                ("the Wine test build", wine_test, URL, [], f"{wine_test} is a special build, not one to publish: "),
                ("a URL that is no URL", SETUP, "foo", [], "the installer URL foo is not an https:// address"),
                ("an http URL", SETUP, "http://example.invalid/s.exe", [],
                 "the installer URL http://example.invalid/s.exe is not an https:// address"),
                ("https without a host", SETUP, "https:///s.exe", [],
                 "the installer URL https:///s.exe is not an https:// address"),
                ("a missing setup", folder / "absent.exe", URL, [],
                 f"cannot read the setup {folder / 'absent.exe'}: No such file or directory"),
                ("a folder as the setup", folder, URL, [], f"cannot read the setup {folder}: Is a directory"),
                ("a program without version block", demo_client, URL, [], f"{demo_client} has no version block"),
                ("a file that is no program", plain, URL, [],
                 f"{plain} is not a Windows program whose resources can be read"),
            ]
            for what, setup, url, extra, message in cases:
                with self.subTest(what):
                    out = folder / "out"
                    result = subprocess.run([sys.executable, str(SCRIPT), "--setup", str(setup), "--url", url,
                                             "--out", str(out), *extra], capture_output=True, text=True)
                    self.assertEqual(result.returncode, 1)
                    self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
                    self.assertTrue(result.stderr.startswith(f"winget-manifest: {message}"), result.stderr)
                    self.assertEqual(result.stdout, "")
                    self.assertFalse(out.exists())


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: winget_manifest_test.py SETUP.exe BUILD_DIR")
    SETUP, BUILD = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    unittest.main(argv=sys.argv[:1], verbosity=2)
