#!/usr/bin/env python3
"""The package manifests that scripts/winget-manifest writes for a built setup.

Usage: winget_manifest_test.py SETUP.exe BUILD_DIR
SETUP.exe is a signed setup. The expected version and application id are read from BUILD_DIR
(its cache and the generated product header), the hash is recomputed from SETUP.exe: nothing
is taken from the script under test. BUILD_DIR/wine-test/tessaro-setup.exe is the Wine test
build, which the script refuses, BUILD_DIR/demo/tessaro-desktop.exe a program without version
block, and build/windows/tessaro-setup.exe of the source tree an unsigned setup.
"""
import hashlib
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import yaml

ROOT = pathlib.Path(__file__).resolve().parent.parent.parent
SCRIPT = ROOT / "scripts" / "winget-manifest"
SETUP = BUILD = None
RELEASE_DATE = "2027-01-02"
UNSIGNED = ROOT / "build" / "windows" / "tessaro-setup.exe"
HEADER = "# yaml-language-server: $schema=https://aka.ms/winget-manifest.{}.1.6.0.schema.json"
NAMES = ("Quillmore.Tessaro.yaml", "Quillmore.Tessaro.installer.yaml", "Quillmore.Tessaro.locale.en-US.yaml",
         "Quillmore.Tessaro.locale.de-DE.yaml")


def url_of(version):
    return f"https://downloads.example.invalid/tessaro/tessaro-{version}-setup.exe"


def build_setting(pattern, text):
    match = re.search(pattern, text, re.MULTILINE)
    if not match:
        raise AssertionError(f"{pattern} not found in the build")
    return match.group(1)


def run_script(*arguments):
    return subprocess.run([sys.executable, str(SCRIPT), *map(str, arguments)], capture_output=True, text=True)


def write_manifests(folder, version, *extra, setup=None):
    return run_script("--setup", setup or SETUP, "--url", url_of(version), "--out", folder,
                      "--release-date", RELEASE_DATE, *extra)


def version_folder(out, version):
    return out / "manifests" / "q" / "Quillmore" / "Tessaro" / version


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
        cls.out_holder = tempfile.TemporaryDirectory()
        cls.out = pathlib.Path(cls.out_holder.name)
        result = write_manifests(cls.out, cls.version)
        if result.returncode != 0:
            raise AssertionError(f"winget-manifest failed: {result.stderr}")
        cls.folder = version_folder(cls.out, cls.version)

    @classmethod
    def tearDownClass(cls):
        cls.out_holder.cleanup()

    def test_writes_the_four_files_in_the_repository_layout(self):
        written = sorted(str(p.relative_to(self.out)) for p in self.out.rglob("*") if p.is_file())
        self.assertEqual(written, sorted(f"manifests/q/Quillmore/Tessaro/{self.version}/{name}" for name in NAMES))

    def test_every_file_names_its_schema_the_package_version_and_type(self):
        for name, manifest_type in zip(NAMES, ("version", "installer", "defaultLocale", "locale")):
            with self.subTest(name):
                text = (self.folder / name).read_text(encoding="utf-8")
                self.assertIn(HEADER.format(manifest_type), text.splitlines()[:3])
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
            "InstallModes": ["interactive", "silent", "silentWithProgress"],
            "InstallerSwitches": {"Silent": "--quiet", "SilentWithProgress": "--quiet", "Log": '--log "<LOGPATH>"'},
            "UpgradeBehavior": "install",
            "Protocols": ["tessaro"],
            "ReleaseDate": RELEASE_DATE,
            "ProductCode": self.app_id,
            "AppsAndFeaturesEntries": [{
                "DisplayName": "Tessaro",
                "Publisher": "Quillmore",
                "DisplayVersion": self.version,
                "ProductCode": self.app_id,
            }],
            "ExpectedReturnCodes": [
                {"InstallerReturnCode": 2, "ReturnResponse": "invalidParameter"},
                {"InstallerReturnCode": 3, "ReturnResponse": "cancelledByUser"},
                {"InstallerReturnCode": 4, "ReturnResponse": "downgrade"},
                {"InstallerReturnCode": 5, "ReturnResponse": "installInProgress"},
                {"InstallerReturnCode": 6, "ReturnResponse": "packageInUse"},
            ],
            "Installers": [{"Architecture": "x64", "InstallerUrl": url_of(self.version),
                            "InstallerSha256": self.sha256}],
        }
        for field, value in expected.items():
            with self.subTest(field):
                self.assertEqual(installer[field], value)

    def test_locales(self):
        for name, locale, short in (
                ("Quillmore.Tessaro.locale.en-US.yaml", "en-US", "Desktop client for SSH and SFTP"),
                ("Quillmore.Tessaro.locale.de-DE.yaml", "de-DE", "Desktop-Client für SSH und SFTP")):
            with self.subTest(locale):
                manifest = read(self.folder, name)
                for field, value in {"PackageLocale": locale, "Publisher": "Quillmore", "PackageName": "Tessaro",
                                     "ShortDescription": short, "License": "Proprietary"}.items():
                    self.assertEqual(manifest[field], value, field)

    def test_the_written_manifests_keep_the_scripts_own_rules(self):
        result = run_script("--check", self.folder)
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_the_setups_own_version_may_be_confirmed(self):
        with tempfile.TemporaryDirectory() as out:
            result = write_manifests(pathlib.Path(out), self.version, "--version", self.version)
            self.assertEqual(result.returncode, 0, result.stderr)
            folder = version_folder(pathlib.Path(out), self.version)
            for name in ("Quillmore.Tessaro.yaml", "Quillmore.Tessaro.installer.yaml"):
                self.assertEqual(read(folder, name)["PackageVersion"], self.version)

    def test_an_unsigned_setup_when_told(self):
        with tempfile.TemporaryDirectory() as out:
            result = write_manifests(pathlib.Path(out), self.version, "--allow-unsigned", setup=UNSIGNED)
            self.assertEqual(result.returncode, 0, result.stderr)
            installer = read(version_folder(pathlib.Path(out), self.version), "Quillmore.Tessaro.installer.yaml")
            self.assertEqual(installer["Installers"][0]["InstallerSha256"],
                             hashlib.sha256(UNSIGNED.read_bytes()).hexdigest().upper())


class TheSchemaRules(unittest.TestCase):
    """--check finds each break of the published rules in manifests that the script wrote,
    changed by hand: one line, exit code 1, naming the file and the field."""

    def test_faults(self):
        version = build_setting(r"^TESSARO_SETUP_VERSION:STRING=(.*)$", (BUILD / "CMakeCache.txt").read_text())
        installer, locale = "Quillmore.Tessaro.installer.yaml", "Quillmore.Tessaro.locale.en-US.yaml"
        cases = [
            ("a required field missing", locale, lambda m: m.pop("License"), "License is required"),
            ("a required installer field missing", installer, lambda m: m["Installers"][0].pop("InstallerSha256"),
             "Installers[0].InstallerSha256 is required"),
            ("too long", locale, lambda m: m.update(ShortDescription="x" * 257),
             "ShortDescription is longer than 256 characters"),
            ("too short", locale, lambda m: m.update(Publisher="Q"), "Publisher is shorter than 2 characters"),
            ("not a hash", installer, lambda m: m["Installers"][0].update(InstallerSha256="ABC"),
             "Installers[0].InstallerSha256 is 'ABC', not of the form"),
            ("exit code 0", installer, lambda m: m["ExpectedReturnCodes"][0].update(InstallerReturnCode=0),
             "ExpectedReturnCodes[0].InstallerReturnCode is 0, which is success"),
            ("a response winget does not know", installer,
             lambda m: m["ExpectedReturnCodes"][1].update(ReturnResponse="cancelled"),
             "ExpectedReturnCodes[1].ReturnResponse is 'cancelled', not one of"),
            ("no date", installer, lambda m: m.update(ReleaseDate="2027-13-01"),
             "ReleaseDate is '2027-13-01', not a date YYYY-MM-DD"),
            ("a misspelt field", installer, lambda m: m.update(Protocol=["tessaro"]),
             "Protocol is not a field of a installer manifest"),
            ("an http URL", installer, lambda m: m["Installers"][0].update(InstallerUrl="ftp://x/y.exe"),
             "Installers[0].InstallerUrl is 'ftp://x/y.exe', not of the form"),
            ("a scope winget does not know", installer, lambda m: m.update(Scope="everyone"),
             "Scope is 'everyone', not one of user, machine"),
        ]
        with tempfile.TemporaryDirectory() as holder:
            out = pathlib.Path(holder) / "out"
            result = write_manifests(out, version)
            self.assertEqual(result.returncode, 0, result.stderr)
            written = version_folder(out, version)
            for what, name, change, message in cases:
                with self.subTest(what):
                    folder = pathlib.Path(holder) / what.replace(" ", "-")
                    shutil.copytree(written, folder)
                    manifest = read(folder, name)
                    change(manifest)
                    (folder / name).write_text(yaml.safe_dump(manifest, sort_keys=False), encoding="utf-8")
                    result = run_script("--check", folder)
                    self.assertEqual(result.returncode, 1)
                    self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
                    self.assertIn(f"{name}: {message}", result.stderr)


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
            URL = url_of(version)
            cases = [
                ("unsigned", UNSIGNED, URL, [], f"{UNSIGNED} is not signed; sign it first, or give --allow-unsigned"),
                ("a URL without the version", SETUP, "https://example.invalid/tessaro-setup.exe", [],
                 f"the installer URL's file name 'tessaro-setup.exe' does not carry the version {version}"),
                ("a URL of a longer version", SETUP, url_of(version + "0"), [],
                 f"the installer URL's file name 'tessaro-{version}0-setup.exe' does not carry the version {version}"),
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
