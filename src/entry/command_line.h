#pragma once
// The command line of the setup: four flags, each recognised only as the whole
// argument, byte for byte, "--log", whose value is the argument after it, and the
// request for the usage text.

#include <cstddef>
#include <span>
#include <string>
#include <variant>

#include "driver/request.h"
#include "system/result.h"

namespace tessaro {

// "--license-notices": write the notices text and do nothing else.
struct WriteNotices {
  friend bool operator==(const WriteNotices&, const WriteNotices&) = default;
};

// "--help", "-h" or "/?", alone: write the usage text and do nothing else.
struct WriteUsage {
  friend bool operator==(const WriteUsage&, const WriteUsage&) = default;
};

// Why a command line is not accepted.
enum class UsageProblem {
  UnknownArgument,  // `argument`
  GivenTwice,       // the flag `argument`
  GoesAlone,        // the help spelling `argument`, beside other arguments
  LogNeedsPath,     // "--log" last, or before an empty argument
  NotTogether,      // the flags `argument` and `other`
  NotUnicode,       // the argument at `position` (the first after the program name is 1)
  Unreadable,       // the command line itself could not be had
};

// The command line was not accepted: an unknown or repeated argument, arguments that do not
// go together, or a command line that cannot be read. usage_problem_text says it as one line
// for the user.
struct UsageError {
  UsageProblem problem;
  std::string argument;  // verbatim
  std::string other;     // verbatim
  std::size_t position = 0;
  friend bool operator==(const UsageError&, const UsageError&) = default;
};

using CommandLineAction = std::variant<Request, WriteNotices, WriteUsage>;

// arguments: the arguments after the program name, in order, as UTF-8.
Result<CommandLineAction, UsageError> parse_command_line(std::span<const std::string> arguments);

// The command line as the process receives it: the program name, then the arguments, in
// UTF-16. An argument that holds an unpaired surrogate is refused before any is acted on: it
// equals no flag, and as the path of "--log" it would name another file than the one meant.
Result<CommandLineAction, UsageError> parse_native_command_line(std::span<const std::u16string> command_line);

// An argument as the problem lines show it: in double quotes, with control characters
// written as \xHH so that the line stays one line.
std::string quoted_argument(std::string_view argument);

}  // namespace tessaro
