#pragma once

#include <expected>

#include "errors/errors.h"
#include "system/process_api.h"
#include "system/wide_string.h"

namespace tessaro {

// Starts the program with no arguments in its own folder and does not wait for it.
std::expected<void, IoError> launch_program(ProcessApi& process, const NativePath& path);

}  // namespace tessaro
