#pragma once
// Writing every payload entry, inflated, under its staging name in the install folder.

#include <cstdint>
#include <expected>

#include "errors/errors.h"
#include "payload/payload.h"
#include "system/file_system_api.h"
#include "system/run_progress.h"
#include "system/wide_string.h"

namespace tessaro {

// Inflates each entry in order straight into folder\<name>.tessaro-new, flushed to disk, and
// returns the sum of the declared sizes. On the first failure every entry's staging name is
// deleted, best effort, and the failure returned.
//
// An entry with a segment table inflates on several threads; this thread alone writes, each
// segment once it is verified, so only verified bytes reach a staging file.
//
// A stream's outcome is decided before any file-system failure of the same entry: the entry
// is inflated to its end even after a write failed, so a damaged or wrongly sized stream is
// reported as such, as if it had been inflated in full before anything was written.
//
// The bytes written are reported to `progress`; a cancel is looked at before each entry and
// ends the staging as Cancelled, like a failure.
std::expected<std::uint64_t, InstallError> stage_payload(FileSystemApi& files, const NativePath& folder,
                                                         const Payload& payload,
                                                         RunProgress& progress = no_run_progress());

}  // namespace tessaro
