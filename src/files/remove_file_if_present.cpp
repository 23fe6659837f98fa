#include "files/remove_file_if_present.h"

#include "text/wide_text.h"
#include "files/file_retry.h"

namespace tessaro {

std::expected<void, IoError> remove_file_if_present(FileSystemApi& files, const NativePath& path) {
  auto deleted = files.delete_file(to_wide(path));
  if (!deleted && deleted.error() == win32_error::access_denied &&
      clear_read_only(files, path) == ReadOnlyCheck::Cleared) {
    deleted = files.delete_file(to_wide(path));
  }
  if (deleted || is_not_found(deleted.error())) return {};
  return std::unexpected(IoError::os(deleted.error()));
}

}  // namespace tessaro
