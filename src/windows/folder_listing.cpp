#include "windows/folder_listing.h"

#include "errors/errors.h"
#include "text/native_path.h"
#include "text/unicode_lower.h"
#include "text/wide_text.h"

namespace tessaro {

std::expected<FolderListing, Win32Code> FolderListing::of(FileSystemApi& files, const NativePath& folder) {
  const auto entries = files.list_folder(to_wide(folder));
  if (!entries) {
    if (is_not_found(entries.error())) return FolderListing{};
    return std::unexpected(entries.error());
  }
  FolderListing listing;
  listing.add("", *entries);
  return listing;
}

std::expected<void, Win32Code> FolderListing::add_folders(FileSystemApi& files, const NativePath& folder,
                                                          std::span<const std::string> subfolders) {
  for (const std::string& subfolder : subfolders) {
    if (!has_folder(subfolder) || has_link(subfolder) || !listed_folders_.insert(to_lower_full(subfolder)).second) {
      continue;
    }
    const auto entries = files.list_folder(to_wide(join_path(folder, subfolder)));
    if (!entries) {
      if (is_not_found(entries.error())) continue;
      return std::unexpected(entries.error());
    }
    add(subfolder + "/", *entries);
  }
  return {};
}

void FolderListing::add(std::string_view prefix, const std::vector<FolderEntry>& entries) {
  for (const FolderEntry& entry : entries) {
    attributes_by_folded_name_.emplace(to_lower_full(std::string(prefix) + from_wide_lossy(entry.name)),
                                       entry.attributes);
  }
}

std::optional<std::uint32_t> FolderListing::attributes(std::string_view name) const {
  const auto found = attributes_by_folded_name_.find(to_lower_full(name));
  if (found == attributes_by_folded_name_.end()) return std::nullopt;
  return found->second;
}

bool FolderListing::listed_with(std::string_view name, std::uint32_t attribute, bool set) const {
  const auto listed = attributes(name);
  return listed && ((*listed & attribute) != 0) == set;
}

}  // namespace tessaro
