#include "running/files_in_use.h"

#include "text/native_path.h"
#include "text/wide_text.h"
#include "windows/file_retry.h"

namespace tessaro {
namespace {

// A file that a scanner or indexer holds for a moment is not in use: the open is tried again
// while the patience lasts, as the renames and deletions that follow would be.
bool is_in_use(FileRetry& retry, const NativePath& path) {
  FileSystemApi& files = retry.files();
  const auto opened = retry.while_held_elsewhere([&] {
    return files.create_file(to_wide(path), file_access::generic_write, file_share::all, file_disposition::open_existing);
  });
  if (opened) {
    files.close_file(*opened);
    return false;
  }
  return is_held_elsewhere(opened.error());
}

}  // namespace

std::vector<std::string> find_files_in_use(FileSystemApi& files, ProcessApi& process, std::span<const NativePath> paths,
                                           RunLog& log) {
  FileRetry retry(files, process, log);
  std::vector<std::string> names;
  for (const NativePath& path : paths) {
    if (!is_in_use(retry, path)) continue;
    if (const auto name = final_component(path)) names.push_back(from_wide_lossy(*name));
  }
  return names;
}

}  // namespace tessaro
