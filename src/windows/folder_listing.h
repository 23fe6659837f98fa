#pragma once
// What a folder held when it was listed, learned in one call instead of one probe per name.
//
// A listing only saves the calls whose answer it already knows: a step that needs the truth at
// the moment it acts (a rename that must not replace, a move aside) acts and reads the result,
// so a name that appears or goes after the listing is still handled as the act reports it.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "system/file_system_api.h"
#include "system/wide_string.h"

namespace tessaro {

class FolderListing {
 public:
  // Lists the folder once; a folder that is not there lists as empty.
  static std::expected<FolderListing, Win32Code> of(FileSystemApi& files, const NativePath& folder);
  // A listing of a folder known to hold nothing.
  FolderListing() = default;

  // The attributes of the name (UTF-8, without the folder) as listed; none when it was not there.
  // Names compare as the file system compares them, whatever their letter case.
  std::optional<std::uint32_t> attributes(std::string_view name) const;
  bool has(std::string_view name) const { return attributes(name).has_value(); }
  // Listed, and not a folder.
  bool has_file(std::string_view name) const;
  // Listed as a folder.
  bool has_folder(std::string_view name) const;

 private:
  std::unordered_map<std::string, std::uint32_t> attributes_by_folded_name_;
};

}  // namespace tessaro
