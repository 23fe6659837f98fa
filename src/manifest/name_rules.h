#pragma once
// The rules for every name taken from the payload or a manifest before it is joined to a
// folder, and the names the setup keeps for its own files inside the install folder.

#include <string>
#include <string_view>

namespace tessaro {

// An entry's new content is written under its name followed by this before it is swapped in.
inline constexpr std::string_view staging_suffix = ".tessaro-new";
// The installed file an update replaces is kept under its name followed by this until the
// install has succeeded.
inline constexpr std::string_view backup_suffix = ".tessaro-old";
// The install manifest, directly in the install folder.
inline constexpr std::string_view manifest_file_name = "tessaro-install.txt";

inline std::string staging_name(std::string_view name) { return std::string(name) + std::string(staging_suffix); }
inline std::string backup_name(std::string_view name) { return std::string(name) + std::string(backup_suffix); }

// A plain file name: 1 to 100 bytes of ASCII letters, digits, ".", "-", "_", not starting or
// ending with ".", and no reserved device name as its stem.
bool is_file_name(std::string_view name);
// A shortcut file name: 5 to 120 bytes ending in ".lnk", no control or forbidden characters,
// and no reserved device name as its stem.
bool is_shortcut_name(std::string_view name);
// Equal once ASCII letters are compared without regard to case.
bool names_equal(std::string_view a, std::string_view b);
// The manifest's name, or a name ending in the staging or backup suffix, in any letter case:
// an entry of that name would collide with the setup's own files.
bool is_own_name(std::string_view name);

}  // namespace tessaro
