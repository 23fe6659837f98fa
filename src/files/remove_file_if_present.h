#pragma once
// Deleting a file that may not be there.

#include <expected>

#include "errors/errors.h"
#include "system/file_system_api.h"
#include "system/wide_string.h"

namespace tessaro {

// Deletes the file of ours at `path`; a file that is not there (any of the not-found codes)
// counts as deleted. When its read-only attribute refuses the delete, the attribute is cleared
// and the delete tried once more. Every other failure is returned at once: it does not wait
// for another process, so a caller that may meet a held file of ours deletes it patiently
// first (FileRetry), and one that expects a running program there keeps the answer.
std::expected<void, IoError> remove_file_if_present(FileSystemApi& files, const NativePath& path);

}  // namespace tessaro
