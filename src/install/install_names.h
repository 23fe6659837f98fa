#pragma once
// The names the setup gives its own files inside the install folder.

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

}  // namespace tessaro
