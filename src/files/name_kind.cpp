#include "files/name_kind.h"

#include <algorithm>

#include "errors/errors.h"
#include "files/calls_on_threads.h"
#include "files/same_path.h"
#include "text/native_path.h"
#include "text/wide_text.h"

namespace tessaro {
namespace {

std::optional<NativePath> canonical(FileSystemApi& files, const NativePath& path) {
  auto found = files.final_path_name(to_wide(path));
  if (!found) return std::nullopt;
  return std::move(*found);
}

// Whether the file at name in the folder, which the system finds at `found`, lies elsewhere than
// under the name itself; when the folder has no canonical form, nothing says it is a link.
bool lies_elsewhere(const NativePath& found, const std::optional<NativePath>& canonical_folder,
                    const NativePath& name) {
  return canonical_folder && !same_components(found, join_path(*canonical_folder, name));
}

// Whether the file at folder\name is found elsewhere than under the name itself; when a
// canonical form cannot be had, nothing says it is a link.
bool reached_elsewhere(FileSystemApi& files, const std::optional<NativePath>& canonical_folder, const NativePath& path,
                       const NativePath& name) {
  if (!canonical_folder) return false;
  const auto found = canonical(files, path);
  return found && lies_elsewhere(*found, canonical_folder, name);
}

NameKind kind_of(std::uint32_t attributes) {
  if ((attributes & file_attribute::reparse_point) != 0) return NameKind::Link;
  if ((attributes & file_attribute::directory) != 0) return NameKind::Folder;
  return NameKind::File;
}

}  // namespace

const std::optional<NativePath>& ListedNames::canonical_folder() {
  if (!canonical_folder_) canonical_folder_ = canonical(files_, folder_);
  return *canonical_folder_;
}

NameKind ListedNames::listed_kind(std::string_view name) const {
  const FolderListing::Listed* listed = listing_.find(name);
  return listed ? kind_of(listed->attributes) : NameKind::Missing;
}

NameKind ListedNames::kind(std::string_view name) {
  const NameKind kind = listed_kind(name);
  return kind == NameKind::File ? listed_file_kind(name) : kind;
}

NameKind ListedNames::listed_file_kind(std::string_view name) {
  const NativePath native = native_relative_path(name);
  return reached_elsewhere(files_, canonical_folder(), join_path(folder_, native), native) ? NameKind::Link
                                                                                           : NameKind::File;
}

std::vector<NameKind> ListedNames::kinds(std::span<const std::string> names, ThreadApi& threads) {
  std::vector<NameKind> kinds;
  std::vector<std::size_t> listed_files;  // only these cost a call
  for (const std::string& name : names) {
    kinds.push_back(listed_kind(name));
    if (kinds.back() == NameKind::File) listed_files.push_back(kinds.size() - 1);
  }
  if (listed_files.empty()) return kinds;
  // Asked here, before the threads start, so that they only read it.
  (void)canonical_folder();
  run_calls_on_threads(threads, listed_files.size(), [&](std::size_t k) {
    const std::size_t i = listed_files[k];
    kinds[i] = listed_file_kind(names[i]);
  });
  return kinds;
}

bool ListedNames::lies_elsewhere(const NativePath& found, const NativePath& name) const {
  return canonical_folder_ && tessaro::lies_elsewhere(found, *canonical_folder_, name);
}

bool ListedNames::opened_elsewhere(FileHandle file, std::string_view name) const {
  const auto found = files_.final_path_of(file);
  return found && lies_elsewhere(*found, native_relative_path(name));
}

NameKind name_kind(FileSystemApi& files, const NativePath& path) {
  const auto attributes = files.get_file_attributes(to_wide(path));
  if (!attributes) return is_not_found(attributes.error()) ? NameKind::Missing : NameKind::File;
  const NameKind kind = kind_of(*attributes);
  if (kind != NameKind::File) return kind;
  const auto name = final_component(path);
  const auto folder = parent_folder(path);
  if (!name || !folder) return kind;
  return reached_elsewhere(files, canonical(files, *folder), path, *name) ? NameKind::Link : NameKind::File;
}

bool left_alone(RunLog& log, NameKind kind, const NativePath& path) {
  if (kind != NameKind::Folder && kind != NameKind::Link) return false;
  log.note("left alone", from_wide_lossy(path) + " is not the setup's");
  return true;
}

}  // namespace tessaro
