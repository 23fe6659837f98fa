#pragma once
// The packer's input: which files go into a payload, in which role and order, under which
// paths, and every rule a list must keep before anything is written.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "manifest/entry_role.h"
#include "system/result.h"

namespace tessaro::pack {

struct PackItem {
  EntryRole role;
  std::filesystem::path path;
  std::string name;    // the entry's path inside the install folder, in "/" form
  std::string origin;  // where the item was given, e.g. "files.list:3" or "argument 4"
};

// A text for the user, naming the line or argument at fault.
struct PackError {
  std::string message;
};

// Reads the lines of a list; blank lines and lines starting with "#" are skipped.
// - "ROLE PATH": one file, ROLE program, file or uninstaller, PATH relative to the list's
//   folder; the entry's name is PATH in "/" form, so `file plugins/a.dll` installs as
//   plugins\a.dll. PATH is the rest of the line after the word and its blanks, without the
//   blanks at its end, so it may hold spaces: `file THIRD-PARTY NOTICES.txt`.
// - "tree PATH": every file below the folder PATH, sorted by name, each named by its path
//   relative to the list's folder; files that a ROLE line of the list names, and the list
//   itself, are left to those.
// A PATH outside the list's folder is refused.
Result<std::vector<PackItem>, PackError> read_pack_list(const std::filesystem::path& list_file);

// ROLE PATH pairs from the command line, PATH as given; the entry's name is the last
// component of PATH. The first pair is argument number first_argument.
Result<std::vector<PackItem>, PackError> items_from_arguments(std::span<const std::string_view> arguments,
                                                              std::size_t first_argument);

// What the setup's reader would refuse, one fault per item at fault, saying which name breaks
// which rule: a path that is not a file's path of the name rules (one of the setup's own names
// included), a program or uninstaller inside a folder, two names for one file or a file where
// another's folder belongs (in any letter case), not exactly one program and one uninstaller.
// Empty when the items are sound.
std::vector<PackError> check_items(const std::vector<PackItem>& items, std::string_view list_name);

// One fault for each item whose file cannot be read: missing, a folder, or not openable.
std::vector<PackError> check_files_readable(std::span<const PackItem> items);

}  // namespace tessaro::pack
