#pragma once
// The rules for every name taken from the payload or a manifest before it is joined to a
// folder, and the names the setup keeps for its own files inside the install folder.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/staging_names.h"

namespace tessaro {

// The install manifest, directly in the install folder.
inline constexpr std::string_view manifest_file_name = "tessaro-install.txt";

// Names in the install folder are counted as Windows counts them, in UTF-16 units: NTFS holds
// at most 255 in one name.
inline constexpr std::size_t max_name_units = 255;
// A file's name leaves room for its staging and backup names, which add a suffix to it.
inline constexpr std::size_t max_file_name_units = max_name_units - staging_suffix.size();
static_assert(staging_suffix.size() == backup_suffix.size());

// Why a name is not a file name of the rule, the first fault found in this order.
enum class NameFault {
  NotUtf8,         // not valid UTF-8 (an unpaired surrogate included)
  Length,          // empty, or longer than max_name_units
  Character,       // a control character (below U+0020, or U+007F) or one of " * / : < > ? \ |
  SpaceFirst,      // begins with a space
  DotOrSpaceLast,  // ends with "." or a space ("." and ".." included), which Windows drops
  DeviceName,      // its stem is a device name
  OwnName,         // the manifest's name, or a name ending in the staging or backup suffix
};

// The fault of a name by Windows' own rule for a name in a folder, kept safe: valid UTF-8 of
// 1 to 255 UTF-16 units; no control character, none of " * / : < > ? \ |; no space first,
// no "." or space last; its stem (before the first ".", spaces at its end ignored) no device
// name (CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM0-COM9, LPT0-LPT9, COM or LPT followed by a
// superscript digit), and not one of the setup's own names, in any letter case. None when
// the name passes. Leading dots, spaces inside, "+", "@" and non-ASCII letters pass.
std::optional<NameFault> name_fault(std::string_view name);
// Whether name_fault finds nothing.
bool is_file_name(std::string_view name);
// A shortcut file name: 5 to 120 bytes of UTF-8 ending in ".lnk", no control or forbidden characters,
// and no reserved device name as its stem.
bool is_shortcut_name(std::string_view name);
// Whether two names are one name to the file system: letters compared by the Unicode simple
// case folding, every character, nothing else normalised ("Ä" is "ä", "é" is not "e" and a
// combining accent). Everything that compares names asks this, or compares name_key.
bool names_equal(std::string_view a, std::string_view b);
// The name folded: two names are equal exactly when their keys are.
std::string name_key(std::string_view name);
// The manifest's name, or a name ending in the staging or backup suffix, in any letter case:
// an entry of that name would collide with the setup's own files.
bool is_own_name(std::string_view name);

// Entry paths: names of files inside the install folder, relative to it, with their folders.
inline constexpr char path_separator = '/';
inline constexpr std::size_t max_path_components = 8;
// The longest path, in UTF-16 units. The adapter passes paths in the long form, which the
// system takes up to 32,767 units, so an install folder under any profile folder has room to
// spare; and the path's UTF-8 form (3 bytes a unit at most, 3,072 in all) stays within the
// 4,096 bytes of a path on the hosts that Wine runs on, whatever its characters.
inline constexpr std::size_t max_path_units = 1024;

enum class PathKind { File, Folder };

// Why a text is not an entry path.
struct PathFault {
  enum class Kind {
    Name,            // `component` has the name fault `name`
    Components,      // more than max_path_components
    Length,          // longer than max_path_units
    FileNameLength,  // the file's own name is longer than max_file_name_units
  };
  Kind kind;
  std::string_view component;  // for Name and FileNameLength
  NameFault name = NameFault::Length;
  friend bool operator==(const PathFault&, const PathFault&) = default;
};

// The fault of a path of the install folder, in "/" form: 1 to 8 components, each a file
// name of the rule, at most 1024 UTF-16 units in all; for a file, its own name (the last
// component) at most max_file_name_units. So a path holds no "\", no drive colon, no empty
// component, no "." and no "..": joined to a folder it always stays inside it.
std::optional<PathFault> path_fault(std::string_view path, PathKind kind);
// A path that path_fault finds nothing in, as a folder's path.
bool is_entry_path(std::string_view path);
// The same as a file's path.
bool is_file_path(std::string_view path);
// A path directly in the install folder, not inside one of its folders.
bool is_top_level(std::string_view path);
// The folders that a path lies in, outermost first: "a/b/c" gives "a" and "a/b".
std::vector<std::string_view> enclosing_folders(std::string_view path);
// How many components a path has.
std::size_t path_depth(std::string_view path);

// Entry paths and folders collected one at a time, compared component by component as
// names_equal compares names, so that no two name one object: a path conflicts with an equal one, a
// file with anything inside it, and anything with a file it would lie in. A folder may hold
// files and folders.
class PathCollisions {
 public:
  using Kind = PathKind;
  // The position (in the order of adding) of the earlier path that this one would conflict
  // with; none when it can stand beside all of them.
  std::optional<std::size_t> conflict(std::string_view path, Kind kind) const;
  void add(std::string_view path, Kind kind);

 private:
  struct Added {
    std::size_t position;
    Kind kind;
  };
  std::map<std::string, Added> added_;  // by name_key of the path
};

}  // namespace tessaro
