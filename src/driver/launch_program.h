#pragma once

#include "errors/errors.h"
#include "system/process_api.h"
#include "system/result.h"
#include "system/wide_string.h"

namespace tessaro {

// Starts the program with no arguments in its own folder and does not wait for it.
Result<void, IoError> launch_program(ProcessApi& process, const NativePath& path);

}  // namespace tessaro
