#pragma once
// The names under which the setup keeps its own files beside an installed one while it
// replaces it.

#include <string>
#include <string_view>

namespace tessaro {

// An entry's new content is written under its name followed by this before it is swapped in.
inline constexpr std::string_view staging_suffix = ".tessaro-new";
// The installed file an update replaces is kept under its name followed by this until the
// install has succeeded.
inline constexpr std::string_view backup_suffix = ".tessaro-old";

inline std::string staging_name(std::string_view name) { return std::string(name) + std::string(staging_suffix); }
inline std::string backup_name(std::string_view name) { return std::string(name) + std::string(backup_suffix); }

}  // namespace tessaro
