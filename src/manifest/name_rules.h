#pragma once
// The rules for every name taken from the payload or a manifest before it is joined to a
// folder, and the names the setup keeps for its own files inside the install folder.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
// A shortcut file name: 5 to 120 bytes of UTF-8 ending in ".lnk", no control or forbidden characters,
// and no reserved device name as its stem.
bool is_shortcut_name(std::string_view name);
// Equal once ASCII letters are compared without regard to case.
bool names_equal(std::string_view a, std::string_view b);
// The name with its ASCII letters in lower case: two names are equal exactly when their keys are.
std::string name_key(std::string_view name);
// The manifest's name, or a name ending in the staging or backup suffix, in any letter case:
// an entry of that name would collide with the setup's own files.
bool is_own_name(std::string_view name);

// Entry paths: names of files inside the install folder, relative to it, with their folders.
inline constexpr char path_separator = '/';
inline constexpr std::size_t max_path_components = 8;
inline constexpr std::size_t max_path_bytes = 200;

// 1 to 8 components joined by "/", each a plain file name and none one of the setup's own
// names, at most 200 bytes in all. So a path holds no "\", no drive colon, no empty
// component, no "." and no "..": joined to a folder it always stays inside it.
bool is_entry_path(std::string_view path);
// A path directly in the install folder, not inside one of its folders.
bool is_top_level(std::string_view path);
// The folders that a path lies in, outermost first: "a/b/c" gives "a" and "a/b".
std::vector<std::string_view> enclosing_folders(std::string_view path);
// How many components a path has.
std::size_t path_depth(std::string_view path);

// Entry paths and folders collected one at a time, compared component by component ignoring
// ASCII letter case, so that no two name one object: a path conflicts with an equal one, a
// file with anything inside it, and anything with a file it would lie in. A folder may hold
// files and folders.
class PathCollisions {
 public:
  enum class Kind { File, Folder };
  // The position (in the order of adding) of the earlier path that this one would conflict
  // with; none when it can stand beside all of them.
  std::optional<std::size_t> conflict(std::string_view path, Kind kind) const;
  void add(std::string_view path, Kind kind);

 private:
  struct Added {
    std::size_t position;
    Kind kind;
  };
  std::map<std::string, Added> added_;  // by the path in lower case
};

}  // namespace tessaro
