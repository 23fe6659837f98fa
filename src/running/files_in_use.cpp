#include "running/files_in_use.h"

#include "windows/native_path.h"
#include "windows/wide_text.h"

namespace tessaro {
namespace {

bool is_in_use(FileSystemApi& files, const NativePath& path) {
  const auto opened =
      files.create_file(to_wide(path), file_access::generic_write, file_share::all, file_disposition::open_existing);
  if (opened) {
    files.close_file(*opened);
    return false;
  }
  return opened.error() == win32_error::sharing_violation || opened.error() == win32_error::lock_violation;
}

}  // namespace

std::vector<std::string> find_files_in_use(FileSystemApi& files, std::span<const NativePath> paths) {
  std::vector<std::string> names;
  for (const NativePath& path : paths) {
    if (!is_in_use(files, path)) continue;
    if (const auto name = final_component(path)) names.push_back(from_wide_lossy(*name));
  }
  return names;
}

}  // namespace tessaro
