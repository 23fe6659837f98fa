"""The rules of the published package manifest schema (version 1.6.0) for the fields that
scripts/winget-manifest writes, as one table: each field's manifest type, whether it is
required, and its format, length and allowed values. A field the table does not know is a
fault too, so a misspelt field name is caught before the community repository's validation
does.
"""
import dataclasses
import datetime
import re

IDENTIFIER = r'^[^\.\s\\/:\*\?"<>\|\x01-\x1f]{1,32}(\.[^\.\s\\/:\*\?"<>\|\x01-\x1f]{1,32}){1,7}$'
VERSION = r'^[^\\/:\*\?"<>\|\x01-\x1f]+$'
LOCALE = r"^([a-zA-Z]{2,3}|[iI]-[a-zA-Z]+|[xX]-[a-zA-Z]{1,8})(-[a-zA-Z]{1,8})*$"
URL = r"^([Hh][Tt][Tt][Pp][Ss]?)://.+$"
SHA256 = r"^[A-Fa-f0-9]{64}$"
MANIFEST_VERSION = r"^(0|[1-9][0-9]{0,4})(\.(0|[1-9][0-9]{0,4})){2}$"
OS_VERSION = r"^(0|[1-9][0-9]{0,4})(\.(0|[1-9][0-9]{0,4})){0,3}$"
RETURN_RESPONSES = ("packageInUse", "packageInUseByApplication", "installInProgress", "fileInUse",
                    "missingDependency", "diskFull", "insufficientMemory", "invalidParameter", "noNetwork",
                    "contactSupport", "rebootRequiredToFinish", "rebootRequiredForInstall", "rebootInitiated",
                    "cancelledByUser", "alreadyInstalled", "downgrade", "blockedByPolicy", "systemNotSupported",
                    "custom")


@dataclasses.dataclass(frozen=True)
class Rule:
    """One field. `field` is a path: "A.B" is B inside the mapping A, "A[].B" is B in every item
    of the list A. Lengths count characters; for a list, items counts its entries."""
    field: str
    required: bool = False
    # str, int (an exit code other than 0), list or dict
    kind: type = str
    pattern: str | None = None
    min_length: int = 1
    max_length: int | None = None
    values: tuple = ()
    max_items: int | None = None
    date: bool = False
    unique: bool = True


def identity(manifest_type):
    return [
        Rule("PackageIdentifier", True, pattern=IDENTIFIER, max_length=128),
        Rule("PackageVersion", True, pattern=VERSION, max_length=128),
        Rule("ManifestType", True, values=(manifest_type,)),
        Rule("ManifestVersion", True, pattern=MANIFEST_VERSION),
    ]


def switch(name):
    return Rule(f"InstallerSwitches.{name}", max_length=512)


def locale_fields(required):
    return [
        Rule("PackageLocale", True, pattern=LOCALE, max_length=20),
        Rule("Publisher", required, min_length=2, max_length=256),
        Rule("PackageName", required, min_length=2, max_length=256),
        Rule("License", required, min_length=3, max_length=512),
        Rule("ShortDescription", required, min_length=3, max_length=256),
        Rule("Copyright", min_length=3, max_length=512),
        Rule("Description", min_length=3, max_length=10000),
    ]


RULES = {
    "version": identity("version") + [Rule("DefaultLocale", True, pattern=LOCALE, max_length=20)],
    "installer": identity("installer") + [
        Rule("MinimumOSVersion", pattern=OS_VERSION),
        Rule("InstallerType", values=("msix", "msi", "appx", "exe", "zip", "inno", "nullsoft", "wix", "burn",
                                      "pwa", "portable")),
        Rule("Scope", values=("user", "machine")),
        Rule("InstallModes", kind=list, max_items=3),
        Rule("InstallModes[]", values=("interactive", "silent", "silentWithProgress")),
        Rule("InstallerSwitches", kind=dict),
        switch("Silent"), switch("SilentWithProgress"), switch("Interactive"), switch("Log"), switch("Upgrade"),
        Rule("ExpectedReturnCodes", kind=list, max_items=128),
        Rule("ExpectedReturnCodes[]", kind=dict),
        # 0 is success by definition and may not be listed.
        Rule("ExpectedReturnCodes[].InstallerReturnCode", True, kind=int),
        Rule("ExpectedReturnCodes[].ReturnResponse", True, values=RETURN_RESPONSES),
        Rule("UpgradeBehavior", values=("install", "uninstallPrevious", "deny")),
        Rule("Protocols", kind=list, max_items=64),
        Rule("Protocols[]", max_length=2048),
        Rule("ProductCode", max_length=255),
        Rule("ReleaseDate", date=True),
        Rule("AppsAndFeaturesEntries", kind=list),
        Rule("AppsAndFeaturesEntries[]", kind=dict),
        Rule("AppsAndFeaturesEntries[].DisplayName", max_length=256),
        Rule("AppsAndFeaturesEntries[].Publisher", max_length=256),
        Rule("AppsAndFeaturesEntries[].DisplayVersion", max_length=128),
        Rule("AppsAndFeaturesEntries[].ProductCode", max_length=255),
        Rule("Installers", True, kind=list, max_items=1024),
        Rule("Installers[]", kind=dict),
        Rule("Installers[].Architecture", True, values=("x86", "x64", "arm", "arm64", "neutral")),
        Rule("Installers[].InstallerUrl", True, pattern=URL, max_length=2048),
        Rule("Installers[].InstallerSha256", True, pattern=SHA256),
    ],
    "defaultLocale": identity("defaultLocale") + locale_fields(True),
    "locale": identity("locale") + locale_fields(False),
}


def values_at(manifest, path):
    """(concrete path, value) of every value that a rule's path reaches; absent ones are left out."""
    found = [("", manifest)]
    for part in path.split("."):
        each = part.endswith("[]")
        key = part[:-2] if each else part
        reached = []
        for where, value in found:
            if isinstance(value, dict) and key in value:
                child = value[key]
                name = f"{where}.{key}" if where else key
                if each and isinstance(child, list):
                    reached += [(f"{name}[{i}]", item) for i, item in enumerate(child)]
                elif not each:
                    reached.append((name, child))
        found = reached
    return found


def field_faults(rule, where, value):
    if rule.kind is int:
        if not isinstance(value, int) or isinstance(value, bool):
            return [f"{where} is not a whole number"]
        if value == 0:
            return [f"{where} is 0, which is success and may not be listed"]
        return [] if -2**31 <= value <= 2**32 - 1 else [f"{where} is {value}, outside the 32-bit exit codes"]
    if not isinstance(value, rule.kind):
        return [f"{where} is not a {rule.kind.__name__}"]
    faults = []
    if isinstance(value, list):
        if rule.max_items is not None and len(value) > rule.max_items:
            faults.append(f"{where} has {len(value)} entries, more than {rule.max_items}")
        if rule.unique and len({repr(v) for v in value}) != len(value):
            faults.append(f"{where} repeats an entry")
    elif isinstance(value, str):
        if len(value) < rule.min_length:
            faults.append(f"{where} is shorter than {rule.min_length} characters")
        if rule.max_length is not None and len(value) > rule.max_length:
            faults.append(f"{where} is longer than {rule.max_length} characters")
        if rule.pattern and not re.search(rule.pattern, value):
            faults.append(f"{where} is {value!r}, not of the form {rule.pattern}")
        if rule.values and value not in rule.values:
            faults.append(f"{where} is {value!r}, not one of {', '.join(rule.values)}")
        if rule.date:
            try:
                datetime.date.fromisoformat(value)
            except ValueError:
                faults.append(f"{where} is {value!r}, not a date YYYY-MM-DD")
    return faults


def known_paths(manifest, prefix=""):
    """The rule paths of every field in the manifest: list items as "[]"."""
    paths = []
    for key, value in manifest.items():
        path = f"{prefix}.{key}" if prefix else key
        paths.append(path)
        if isinstance(value, dict):
            paths += known_paths(value, path)
        elif isinstance(value, list):
            paths.append(f"{path}[]")
            for item in value:
                if isinstance(item, dict):
                    paths += known_paths(item, f"{path}[]")
    return paths


def faults(manifest):
    """Every way the manifest breaks the rules of its type, one text each; empty when it keeps them."""
    if not isinstance(manifest, dict):
        return ["the manifest is not a mapping"]
    manifest_type = manifest.get("ManifestType")
    if manifest_type not in RULES:
        return [f"ManifestType is {manifest_type!r}, not one of {', '.join(RULES)}"]
    rules = RULES[manifest_type]
    found = []
    for rule in rules:
        reached = values_at(manifest, rule.field)
        if rule.required and "[]" not in rule.field and not reached:
            found.append(f"{rule.field} is required")
        if rule.required and "[]" in rule.field:
            parent, _, last = rule.field.rpartition(".")
            found += [f"{where}.{last} is required" for where, item in values_at(manifest, parent)
                      if isinstance(item, dict) and last not in item]
        for where, value in reached:
            found += field_faults(rule, where, value)
    fields = {rule.field for rule in rules}
    found += [f"{path} is not a field of a {manifest_type} manifest" for path in known_paths(manifest)
              if path not in fields]
    return found
