#pragma once
// The install manifest "tessaro-install.txt": the record of what an install put into the
// install folder, which updates and the uninstaller act on.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "manifest/entry_role.h"
#include "system/file_system_api.h"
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

// What makes a text no manifest.
enum class ManifestFault {
  NoValue,        // a line without a space after its key
  Unknown,        // a key that is not known, or not allowed again or with that value
  InvalidFile,    // a file's path breaks the path rules or collides with an earlier one
  InvalidFolder,  // likewise a folder's
  NoVersion,      // no version line in the whole text
};

// Why a text is no manifest: the first fault, on which line (counted from 1, blank and comment
// lines included; 0 for NoVersion), and the key or the path it concerns, verbatim.
struct ManifestError {
  ManifestFault fault;
  std::size_t line = 0;
  std::string subject;
  friend bool operator==(const ManifestError&, const ManifestError&) = default;
};

// The comment line, the version line, one line per entry, one per folder, the shortcut line if
// any; every line ends with LF.
std::string render_manifest(const Manifest& manifest);

// The manifest a text records, or the first fault in it. Lines end with LF or CR LF;
// blank lines and lines starting with "#" are skipped but counted.
std::expected<Manifest, ManifestError> parse_manifest(std::string_view text);

// The manifest in folder; none when there is no such file, or when its text is not UTF-8, is
// larger than any manifest can be or does not parse (a reinstall then writes it anew). A file
// that is there but cannot be opened or read gives the system's code: it may name an
// installation that nothing else knows about.
std::expected<std::optional<Manifest>, Win32Code> read_manifest(FileSystemApi& files, const NativePath& folder);

}  // namespace tessaro
