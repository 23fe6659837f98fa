#include "entry/command_line.h"

#include <array>
#include <iterator>
#include <optional>
#include <string_view>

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

// Reads the arguments in order; the first one that is not an unset flag ends the parse,
// so nothing after it is looked at. "--log" takes the next argument whatever it is, so a
// path that starts with two hyphens is still a path; an empty one names no file.
std::expected<Flags, UsageError> read_flags(std::span<const std::string> arguments) {
  Flags flags;
  for (auto argument = arguments.begin(); argument != arguments.end(); ++argument) {
    if (*argument == log_option) {
      if (flags.log_path || std::next(argument) == arguments.end() || std::next(argument)->empty()) {
        return std::unexpected(UsageError{});
      }
      flags.log_path = *++argument;
      continue;
    }
    bool accepted = false;
    for (const FlagSpelling& spelling : flag_spellings) {
      if (*argument == spelling.text && !(flags.*spelling.member)) {
        flags.*spelling.member = true;
        accepted = true;
        break;
      }
    }
    if (!accepted) return std::unexpected(UsageError{});
  }
  return flags;
}

std::expected<CommandLineAction, UsageError> decide(const Flags& flags) {
  if (flags.uninstall) {
    if (flags.license_notices || flags.no_launch) return std::unexpected(UsageError{});
    return Request{Uninstall{.quiet = flags.quiet, .log_path = flags.log_path}};
  }
  if (flags.license_notices) {
    // The notices action runs nothing that a log could record.
    if (flags.quiet || flags.no_launch || flags.log_path) return std::unexpected(UsageError{});
    return WriteNotices{};
  }
  return Request{
      Install{.quiet = flags.quiet, .launch = !flags.quiet && !flags.no_launch, .log_path = flags.log_path}};
}

}  // namespace

std::expected<CommandLineAction, UsageError> parse_command_line(std::span<const std::string> arguments) {
  const auto flags = read_flags(arguments);
  if (!flags) return std::unexpected(flags.error());
  return decide(*flags);
}

}  // namespace tessaro
