#include "payload/remove_file_if_present.h"

#include "windows/wide_text.h"

namespace tessaro {

std::expected<void, IoError> remove_file_if_present(FileSystemApi& files, const NativePath& path) {
  const auto deleted = files.delete_file(to_wide(path));
  if (deleted || is_not_found(deleted.error())) return {};
  return std::unexpected(IoError::os(deleted.error()));
}

}  // namespace tessaro
