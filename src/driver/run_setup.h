#pragma once

#include <cstddef>
#include <span>

#include "driver/request.h"
#include "system/windows_api.h"

namespace tessaro {

// Runs one request from start to end and returns the process exit code (0, 1, 3, 4, 5 or 6).
// payload is the container built into the executable (empty for the uninstaller).
int run_setup(WindowsApi& system, const Request& request, std::span<const std::byte> payload);

}  // namespace tessaro
