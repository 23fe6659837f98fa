#pragma once
// The payload range: the RCDATA resource "TESSARO_PAYLOAD" of the running executable, read in
// place from the mapped image.

#include <cstddef>
#include <span>

namespace tessaro::win32 {

// The resource's bytes; they live as long as the process. Empty when the executable carries no
// payload resource (the uninstaller's build).
std::span<const std::byte> embedded_payload();

}  // namespace tessaro::win32
