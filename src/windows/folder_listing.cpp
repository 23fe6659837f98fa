#include "windows/folder_listing.h"

#include "errors/errors.h"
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
  for (const FolderEntry& entry : *entries) {
    listing.attributes_by_folded_name_.emplace(to_lower_full(from_wide_lossy(entry.name)), entry.attributes);
  }
  return listing;
}

std::optional<std::uint32_t> FolderListing::attributes(std::string_view name) const {
  const auto found = attributes_by_folded_name_.find(to_lower_full(name));
  if (found == attributes_by_folded_name_.end()) return std::nullopt;
  return found->second;
}

bool FolderListing::has_file(std::string_view name) const {
  const auto listed = attributes(name);
  return listed && (*listed & file_attribute::directory) == 0;
}

bool FolderListing::has_folder(std::string_view name) const {
  const auto listed = attributes(name);
  return listed && (*listed & file_attribute::directory) != 0;
}

}  // namespace tessaro
