#pragma once
// A file created anew for writing, closed when the value goes away.

#include <cstddef>
#include <span>

#include "errors/errors.h"
#include "system/file_system_api.h"
#include "system/result.h"
#include "system/wide_string.h"

namespace tessaro {

class NewFile {
 public:
  // Creates the file exclusively, open for reading and writing and shared for reading, writing
  // and deleting. A file already at `path` is deleted and the create tried once more: the
  // name is asked about only when the create says it is taken.
  static Result<NewFile, IoError> create(FileSystemApi& files, const NativePath& path);

  NewFile(NewFile&& other) noexcept;
  NewFile& operator=(NewFile&&) = delete;
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  ~NewFile();

  // Writes every byte, continuing after partial writes. A write that takes no byte is the I/O
  // fault WriteTookNothing.
  Result<void, IoError> write_all(std::span<const std::byte> bytes);
  // Forces the written data to disk.
  Result<void, IoError> flush();

 private:
  NewFile(FileSystemApi& files, FileHandle handle) : files_(&files), handle_(handle) {}

  FileSystemApi* files_;
  FileHandle handle_;
  bool owns_handle_ = true;
};

}  // namespace tessaro
