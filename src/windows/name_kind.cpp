#include "windows/name_kind.h"

#include "errors/errors.h"
#include "text/native_path.h"
#include "text/wide_text.h"
#include "windows/same_path.h"

namespace tessaro {
namespace {

// Whether the name's object is found elsewhere than under the name itself. Asked only of a
// name that exists; when a canonical form cannot be had, nothing says it is a link.
bool reached_elsewhere(FileSystemApi& files, const NativePath& path) {
  const auto name = final_component(path);
  const auto folder = parent_folder(path);
  if (!name || !folder) return false;
  const auto canonical = files.final_path_name(to_wide(path));
  if (!canonical) return false;
  const auto canonical_folder = files.final_path_name(to_wide(*folder));
  if (!canonical_folder) return false;
  return !same_components(*canonical, join_path(*canonical_folder, *name));
}

}  // namespace

NameKind name_kind(FileSystemApi& files, const NativePath& path) {
  const auto attributes = files.get_file_attributes(to_wide(path));
  if (!attributes) return is_not_found(attributes.error()) ? NameKind::Missing : NameKind::File;
  if ((*attributes & file_attribute::reparse_point) != 0) return NameKind::Link;
  if ((*attributes & file_attribute::directory) != 0) return NameKind::Folder;
  return reached_elsewhere(files, path) ? NameKind::Link : NameKind::File;
}

Win32Result<Deletion> delete_if_ours(FileRetry& files, const NativePath& path) {
  switch (name_kind(files.files(), path)) {
    case NameKind::Missing:
      return Deletion::Missing;
    case NameKind::Folder:
    case NameKind::Link:
      files.log().note("left alone", from_wide_lossy(path) + " is not the setup's");
      return Deletion::NotOurs;
    case NameKind::File:
      break;
  }
  const auto deleted = files.delete_file(path);
  if (deleted) return Deletion::Deleted;
  if (is_not_found(deleted.error())) return Deletion::Missing;
  return std::unexpected(deleted.error());
}

}  // namespace tessaro
