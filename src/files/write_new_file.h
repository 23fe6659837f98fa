#pragma once
// The durable write of a new file: delete, create exclusively, write all, flush to disk, close.

#include <cstddef>
#include <span>

#include "errors/errors.h"
#include "system/file_system_api.h"
#include "system/result.h"
#include "system/wide_string.h"

namespace tessaro {

// Writes `bytes` as the new file `path`. A file already at `path` is deleted first (not found is
// no error). The handle is closed on every path; a failure leaves the file as far as it got.
Result<void, IoError> write_new_file(FileSystemApi& files, const NativePath& path, std::span<const std::byte> bytes);

}  // namespace tessaro
