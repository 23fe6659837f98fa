#include "files/write_new_file.h"

#include "files/new_file.h"
#include "system/result.h"

namespace tessaro {

Result<void, IoError> write_new_file(FileSystemApi& files, const NativePath& path, std::span<const std::byte> bytes) {
  auto file = NewFile::create(files, path);
  if (!file) return std::unexpected(std::move(file.error()));
  if (auto written = file->write_all(bytes); !written) return written;
  return file->flush();
}

}  // namespace tessaro
