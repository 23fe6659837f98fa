#pragma once
// The fallback when the Restart Manager cannot be asked: probing the files themselves.

#include <span>
#include <vector>

#include "system/file_system_api.h"
#include "system/process_api.h"
#include "system/run_log.h"
#include "system/thread_api.h"
#include "system/wide_string.h"

namespace tessaro {

// The paths, in their order, whose open for writing with full sharing still fails with a
// sharing or lock violation once the probe's patience is spent (the pauses of FileRetry). Any
// other outcome, a missing file included, means not in use. The first opens are made on
// several threads at once.
std::vector<NativePath> find_files_in_use(FileSystemApi& files, ProcessApi& process, std::span<const NativePath> paths,
                                          RunLog& log = no_run_log(), ThreadApi& threads = system_threads());

}  // namespace tessaro
