#pragma once
// The install manifest "tessaro-install.txt": the record of what an install put into the
// install folder, which updates and the uninstaller act on.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "manifest/entry_role.h"
#include "system/file_system_api.h"
#include "system/result.h"
#include "system/wide_string.h"

namespace tessaro {

struct ManifestEntry {
  std::string name;
  EntryRole role = EntryRole::File;
  friend bool operator==(const ManifestEntry&, const ManifestEntry&) = default;
};

struct Manifest {
  std::string version;  // as written; not validated here
  std::vector<ManifestEntry> entries;
  std::optional<std::string> shortcut;  // the Start-menu shortcut's file name
  // The folders inside the install folder that an install made, each a path in "/" form;
  // only these are ever removed, and only when empty.
  std::vector<std::string> folders;
  friend bool operator==(const Manifest&, const Manifest&) = default;
};

// Why a text is no manifest, e.g. "manifest line 3: no value".
struct ManifestError {
  std::string text;
  friend bool operator==(const ManifestError&, const ManifestError&) = default;
};

// The comment line, the version line, one line per entry, one per folder, the shortcut line if
// any; every line ends with LF.
std::string render_manifest(const Manifest& manifest);

// The manifest a text records, or the first fault in it. Lines end with LF or CR LF;
// blank lines and lines starting with "#" are skipped but counted.
Result<Manifest, ManifestError> parse_manifest(std::string_view text);

// A manifest file that is there but that this setup cannot use: one of a later format, or
// damaged. It still guards against a downgrade by the version it names.
struct UnusedManifest {
  std::string fault;                   // why, for the log: "line 7: invalid file ../x.txt", "not UTF-8"
  std::optional<std::string> version;  // the value of its first "version" line, when it has one
  friend bool operator==(const UnusedManifest&, const UnusedManifest&) = default;
};

// What the folder holds under the manifest's name: nothing (both absent), a manifest, or a
// file that cannot be used (a reinstall then writes it anew).
struct ManifestFile {
  std::optional<Manifest> manifest;
  std::optional<UnusedManifest> unused;
  friend bool operator==(const ManifestFile&, const ManifestFile&) = default;
};

// The version that the folder's manifest file names, whether or not the file can be used.
std::optional<std::string> installed_version(const ManifestFile& file);

// The manifest file in folder: none when there is no such file; unused when its text is not
// UTF-8, is larger than any manifest can be or does not parse. A file that is there but cannot
// be opened or read gives the system's code: it may name an installation that nothing else
// knows about.
Result<ManifestFile, Win32Code> read_manifest(FileSystemApi& files, const NativePath& folder);

}  // namespace tessaro
