#pragma once
// The process entry as portable logic: the command line in, the exit code out.

#include <cstddef>
#include <span>

#include "driver/exit_code.h"
#include "system/windows_api.h"

namespace tessaro {

// decide_entry, then run_setup for a request; run_setup's code is returned unchanged.
ExitCode run_entry(WindowsApi& system, std::span<const std::byte> payload);

}  // namespace tessaro
