#pragma once

#include <cstddef>
#include <span>

#include "driver/exit_code.h"
#include "driver/request.h"
#include "system/windows_api.h"

namespace tessaro {

// Runs one request from start to end and returns the process exit code: any but usage.
// payload is the container built into the executable; empty, the program is the uninstaller,
// which uninstalls whatever it was asked.
ExitCode run_setup(WindowsApi& system, const Request& request, std::span<const std::byte> payload);

}  // namespace tessaro
