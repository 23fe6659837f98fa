#pragma once
// What a folder held when it was listed, learned in one call instead of one probe per name.
//
// A listing only saves the calls whose answer it already knows: a step that needs the truth at
// the moment it acts (a rename that must not replace, a move aside) acts and reads the result,
// so a name that appears or goes after the listing is still handled as the act reports it.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "system/file_system_api.h"
#include "system/result.h"
#include "system/wide_string.h"

namespace tessaro {

class FolderListing {
 public:
  // Lists the folder once; a folder that is not there lists as empty.
  static Result<FolderListing, Win32Code> of(FileSystemApi& files, const NativePath& folder);
  // A listing of a folder known to hold nothing.
  FolderListing() = default;

  // Lists each of the folders inside the listed one (relative paths in "/" form, outermost
  // first) that the listing shows as a folder, once; the names in it are then known by their
  // paths, such as "plugins/x64/agent.dll". A folder that is gone by now lists as empty. A
  // link to a folder (a junction, a symbolic link) is never listed through: what lies behind it
  // is not the installation's, so no name below it is known and none is ever acted on. The
  // folders are listed outermost first, one after another; a failure is that of the first
  // folder in that order that could not be listed.
  Result<void, Win32Code> add_folders(FileSystemApi& files, const NativePath& folder,
                                      std::span<const std::string> subfolders);

  // What the listing showed at one name.
  struct Listed {
    std::uint32_t attributes = 0;
    std::uint64_t size = 0;  // of a file
    std::string spelling;    // the name's last component as the folder spells it
  };
  // What was listed at the name (UTF-8, relative to the folder); none when it was not there, or
  // lies in a folder that was not listed. Names compare as the file system compares them,
  // whatever their letter case.
  const Listed* find(std::string_view name) const;
  bool has(std::string_view name) const { return find(name) != nullptr; }
  // Listed, and not a folder.
  bool has_file(std::string_view name) const { return listed_with(name, file_attribute::directory, false); }
  // Listed as a link (a reparse point), to a folder or a file.
  bool has_link(std::string_view name) const { return listed_with(name, file_attribute::reparse_point, true); }
  // Listed as a folder.
  bool has_folder(std::string_view name) const { return listed_with(name, file_attribute::directory, true); }
  // Every name listed below the folder (a relative path in "/" form), at any depth, with its
  // case folded: what the listing knows the folder to hold.
  std::vector<std::string> names_below(std::string_view folder) const;

 private:
  // Listed, with the attribute bit set or clear as `set` says.
  bool listed_with(std::string_view name, std::uint32_t attribute, bool set) const;
  // Adds what one listing gave, each name after the prefix ("" or a folder's path and "/").
  void add(std::string_view prefix, const std::vector<FolderEntry>& entries);

  std::unordered_map<std::string, Listed> listed_by_folded_name_;
  std::unordered_set<std::string> listed_folders_;  // by folded path
};

}  // namespace tessaro
