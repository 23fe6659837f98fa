#pragma once
// Writing bytes to the process's standard output as they are.

#include <cstddef>
#include <span>

#include "system/process_api.h"

namespace tessaro {

enum class StandardOutputResult { Written, NoStandardOutput, WriteFailed };

// Writes every byte, in as many writes as the handle takes them; a process without
// standard output drops the bytes. A write that fails or takes nothing is a failure.
StandardOutputResult write_standard_output(ProcessApi& process, std::span<const std::byte> bytes);

}  // namespace tessaro
