#pragma once
// The command line of the setup: four flags, each recognised only as the whole
// argument, byte for byte, and "--log", whose value is the argument after it.

#include <expected>
#include <span>
#include <string>
#include <variant>

#include "driver/request.h"

namespace tessaro {

// "--license-notices": write the notices text and do nothing else.
struct WriteNotices {
  friend bool operator==(const WriteNotices&, const WriteNotices&) = default;
};

// The command line was not accepted: an unknown or repeated argument, or flags that
// do not go together.
struct UsageError {
  friend bool operator==(const UsageError&, const UsageError&) = default;
};

using CommandLineAction = std::variant<Request, WriteNotices>;

// arguments: the arguments after the program name, in order, as UTF-8.
std::expected<CommandLineAction, UsageError> parse_command_line(std::span<const std::string> arguments);

}  // namespace tessaro
