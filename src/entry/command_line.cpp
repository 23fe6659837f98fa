#include "entry/command_line.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string_view>
#include <vector>

#include "system/result.h"
#include "text/wide_text.h"

namespace tessaro {
namespace {

struct Flags {
  bool quiet = false;
  bool no_launch = false;
  bool uninstall = false;
  bool license_notices = false;
  std::optional<std::string> log_path;
};

constexpr std::string_view log_option = "--log";
constexpr std::array<std::string_view, 3> help_spellings = {"--help", "-h", "/?"};

struct FlagSpelling {
  std::string_view text;
  bool Flags::*member;
};

constexpr std::array<FlagSpelling, 4> flag_spellings{{
    {"--quiet", &Flags::quiet},
    {"--no-launch", &Flags::no_launch},
    {"--uninstall", &Flags::uninstall},
    {"--license-notices", &Flags::license_notices},
}};

std::unexpected<UsageError> rejected(UsageProblem problem, std::string_view argument = {}) {
  return std::unexpected(UsageError{problem, std::string(argument)});
}

std::unexpected<UsageError> not_together(std::string_view first, std::string_view second) {
  return std::unexpected(UsageError{UsageProblem::NotTogether, std::string(first), std::string(second)});
}

// Reads the arguments in order; the first one that is not an unset flag ends the parse,
// so nothing after it is looked at. "--log" takes the next argument whatever it is, so a
// path that starts with two hyphens is still a path; an empty one names no file.
Result<Flags, UsageError> read_flags(std::span<const std::string> arguments) {
  Flags flags;
  for (auto argument = arguments.begin(); argument != arguments.end(); ++argument) {
    if (*argument == log_option) {
      if (flags.log_path) return rejected(UsageProblem::GivenTwice, log_option);
      if (std::next(argument) == arguments.end() || std::next(argument)->empty()) {
        return rejected(UsageProblem::LogNeedsPath);
      }
      flags.log_path = *++argument;
      continue;
    }
    const auto spelling = std::ranges::find(flag_spellings, *argument, &FlagSpelling::text);
    if (spelling == flag_spellings.end()) {
      if (std::ranges::find(help_spellings, *argument) != help_spellings.end()) {
        return rejected(UsageProblem::GoesAlone, *argument);
      }
      return rejected(UsageProblem::UnknownArgument, *argument);
    }
    if (flags.*spelling->member) return rejected(UsageProblem::GivenTwice, *argument);
    flags.*spelling->member = true;
  }
  return flags;
}

Result<CommandLineAction, UsageError> decide(const Flags& flags) {
  if (flags.uninstall) {
    if (flags.license_notices) return not_together("--uninstall", "--license-notices");
    if (flags.no_launch) return not_together("--uninstall", "--no-launch");
    return Request{Uninstall{.quiet = flags.quiet, .log_path = flags.log_path}};
  }
  if (flags.license_notices) {
    // The notices action runs nothing that a log could record.
    if (flags.quiet) return not_together("--license-notices", "--quiet");
    if (flags.no_launch) return not_together("--license-notices", "--no-launch");
    if (flags.log_path) return not_together("--license-notices", "--log");
    return WriteNotices{};
  }
  return Request{Install{.quiet = flags.quiet, .launch = !flags.quiet && !flags.no_launch, .log_path = flags.log_path}};
}

}  // namespace

Result<CommandLineAction, UsageError> parse_command_line(std::span<const std::string> arguments) {
  if (arguments.size() == 1 && std::ranges::find(help_spellings, arguments.front()) != help_spellings.end()) {
    return WriteUsage{};
  }
  const auto flags = read_flags(arguments);
  if (!flags) return std::unexpected(flags.error());
  return decide(*flags);
}

Result<CommandLineAction, UsageError> parse_native_command_line(std::span<const std::u16string> command_line) {
  std::vector<std::string> arguments;
  for (std::size_t i = 1; i < command_line.size(); ++i) {
    if (!is_valid_utf16(command_line[i])) {
      return std::unexpected(UsageError{.problem = UsageProblem::NotUnicode, .position = i});
    }
    arguments.push_back(from_wide_lossy(command_line[i]));
  }
  return parse_command_line(arguments);
}

std::string quoted_argument(std::string_view argument) {
  std::string quoted = "\"";
  for (const char c : argument) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      quoted += escaped;
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

}  // namespace tessaro
