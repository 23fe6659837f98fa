#include "running/files_in_use.h"

#include "files/calls_on_threads.h"
#include "files/file_retry.h"
#include "text/wide_text.h"

namespace tessaro {
namespace {

// Opens the file for writing with full sharing and closes it again: whether it could be opened.
Win32Result<> open_for_writing(FileSystemApi& files, const NativePath& path) {
  const auto opened =
      files.create_file(to_wide(path), file_access::generic_write, file_share::all, file_disposition::open_existing);
  if (!opened) return std::unexpected(opened.error());
  files.close_file(*opened);
  return {};
}

// A file that a scanner or indexer holds for a moment is not in use: the open is tried again
// while the patience lasts, as the renames and deletions that follow would be.
bool is_in_use(FileRetry& retry, const NativePath& path, Win32Result<> first) {
  const auto opened = retry.while_held_elsewhere([&] { return open_for_writing(retry.files(), path); }, first);
  return !opened && is_held_elsewhere(opened.error());
}

}  // namespace

std::vector<NativePath> find_files_in_use(FileSystemApi& files, ProcessApi& process, std::span<const NativePath> paths,
                                          RunLog& log, ThreadApi& threads) {
  // The first opens run at once; only those that meet a holder wait, one after another.
  std::vector<Win32Result<>> first(paths.size());
  run_calls_on_threads(threads, paths.size(), [&](std::size_t i) { first[i] = open_for_writing(files, paths[i]); });
  FileRetry retry(files, process, log);
  std::vector<NativePath> in_use;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (is_in_use(retry, paths[i], first[i])) in_use.push_back(paths[i]);
  }
  return in_use;
}

}  // namespace tessaro
