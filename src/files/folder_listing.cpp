#include "files/folder_listing.h"

#include <algorithm>
#include <functional>

#include "errors/errors.h"
#include "system/result.h"
#include "text/case_fold.h"
#include "text/native_path.h"
#include "text/wide_text.h"

namespace tessaro {

Result<FolderListing, Win32Code> FolderListing::of(FileSystemApi& files, const NativePath& folder) {
  const auto entries = files.list_folder(to_wide(folder));
  if (!entries) {
    if (is_not_found(entries.error())) return FolderListing{};
    return std::unexpected(entries.error());
  }
  FolderListing listing;
  listing.add("", *entries);
  return listing;
}

Result<void, Win32Code> FolderListing::add_folders(FileSystemApi& files, const NativePath& folder,
                                                   std::span<const std::string> subfolders) {
  // A folder is listed once the listing of its parent shows it, so outermost first. One at a
  // time: each listing is one call that returns the whole folder, and on threads they gained
  // nothing under Wine (its server answers the calls in turn) while each thread kept about
  // 1 MiB of its own memory.
  const auto depth = [](const std::string& path) { return std::ranges::count(path, '/'); };
  std::vector<std::string> by_depth(subfolders.begin(), subfolders.end());
  std::ranges::stable_sort(by_depth, std::less{}, depth);
  for (const std::string& subfolder : by_depth) {
    if (!has_folder(subfolder) || has_link(subfolder) || !listed_folders_.insert(fold_case(subfolder)).second) {
      continue;
    }
    const auto listed = files.list_folder(to_wide(join_path(folder, subfolder)));
    if (listed) {
      add(subfolder + "/", *listed);
    } else if (!is_not_found(listed.error())) {
      return std::unexpected(listed.error());
    }
  }
  return {};
}

void FolderListing::add(std::string_view prefix, const std::vector<FolderEntry>& entries) {
  for (const FolderEntry& entry : entries) {
    std::string spelling = from_wide_lossy(entry.name);
    std::string key = fold_case(std::string(prefix) + spelling);
    listed_by_folded_name_.emplace(std::move(key), Listed{entry.attributes, entry.size, std::move(spelling)});
  }
}

const FolderListing::Listed* FolderListing::find(std::string_view name) const {
  const auto found = listed_by_folded_name_.find(fold_case(name));
  return found == listed_by_folded_name_.end() ? nullptr : &found->second;
}

std::vector<std::string> FolderListing::names_below(std::string_view folder) const {
  const std::string prefix = fold_case(folder) + "/";
  std::vector<std::string> below;
  for (const auto& [name, listed] : listed_by_folded_name_) {
    if (name.starts_with(prefix)) below.push_back(name);
  }
  std::ranges::sort(below);
  return below;
}

bool FolderListing::listed_with(std::string_view name, std::uint32_t attribute, bool set) const {
  const Listed* listed = find(name);
  return listed && ((listed->attributes & attribute) != 0) == set;
}

}  // namespace tessaro
