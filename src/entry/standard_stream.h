#pragma once
// Writing bytes to one of the process's standard streams as they are.

#include <cstddef>
#include <span>

#include "system/process_api.h"

namespace tessaro {

enum class StandardStreamResult { Written, NoStream, WriteFailed };

// Writes every byte, in as many writes as the handle takes them; a process without the
// stream drops the bytes. A write that fails or takes nothing is a failure.
StandardStreamResult write_standard_stream(ProcessApi& process, StandardStream stream,
                                           std::span<const std::byte> bytes);

}  // namespace tessaro
