#include "files/new_file.h"

#include <algorithm>
#include <utility>

#include "files/deletion.h"
#include "system/result.h"
#include "text/wide_text.h"

namespace tessaro {

Result<NewFile, IoError> NewFile::create(FileSystemApi& files, const NativePath& path) {
  const auto create_new = [&] {
    return files.create_file(to_wide(path), file_access::generic_read | file_access::generic_write, file_share::all,
                             file_disposition::create_new);
  };
  auto handle = create_new();
  if (!handle && handle.error() == win32_error::file_exists) {
    if (auto removed = delete_at_once(files, path); !removed) return std::unexpected(IoError::os(removed.error()));
    handle = create_new();
  }
  if (!handle) return std::unexpected(IoError::os(handle.error()));
  return NewFile(files, *handle);
}

NewFile::NewFile(NewFile&& other) noexcept
    : files_(other.files_), handle_(other.handle_), owns_handle_(std::exchange(other.owns_handle_, false)) {}

NewFile::~NewFile() {
  if (owns_handle_) files_->close_file(handle_);
}

Result<void, IoError> NewFile::write_all(std::span<const std::byte> bytes) {
  while (!bytes.empty()) {
    const auto written = files_->write_file(handle_, bytes);
    if (!written) return std::unexpected(IoError::os(written.error()));
    if (*written == 0) return std::unexpected(IoError::fault(IoFault::WriteTookNothing));
    bytes = bytes.subspan(std::min(*written, bytes.size()));
  }
  return {};
}

Result<void, IoError> NewFile::flush() {
  if (const auto flushed = files_->flush_file_buffers(handle_); !flushed) {
    return std::unexpected(IoError::os(flushed.error()));
  }
  return {};
}

}  // namespace tessaro
