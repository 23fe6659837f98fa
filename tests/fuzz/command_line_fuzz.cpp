// An arbitrary command line. The first byte says how the rest is read: even, as UTF-8
// arguments; odd, as UTF-16 units (little-endian) of the command line the process receives,
// program name first, with unpaired surrogates and all. Each argument ends with a NUL (the
// last one may end with the input). The result is an action or a usage error of one line,
// the same every time, and an accepted command line holds nothing but the flags and the path
// after "--log".

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "entry/command_line.h"
#include "entry/usage_text.h"
#include "fuzz_checks.h"
#include "system/result.h"
#include "text/utf8.h"
#include "text/wide_text.h"

namespace {

using tessaro::fuzz::require;
using Parsed = tessaro::Result<tessaro::CommandLineAction, tessaro::UsageError>;

template <class Char>
std::vector<std::basic_string<Char>> split_at_nul(std::basic_string_view<Char> text) {
  std::vector<std::basic_string<Char>> arguments;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find(Char(0), start), text.size());
    arguments.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return arguments;
}

std::optional<std::string> log_path_of(const tessaro::Request& request) {
  return std::visit([](const auto& r) { return r.log_path; }, request);
}

void check_usage_error(const tessaro::UsageError& error) {
  const std::string problem = tessaro::usage_problem_text(error);
  require(!problem.empty());
  require(std::ranges::none_of(problem, [](char c) { return static_cast<unsigned char>(c) < 0x20; }));
}

// What an accepted command line may hold: each flag once, and "--log" with the path after it.
void check_accepted(const tessaro::CommandLineAction& action, const std::vector<std::string>& arguments) {
  if (std::holds_alternative<tessaro::WriteUsage>(action)) {
    require(arguments.size() == 1);
    return;
  }
  constexpr std::array<std::string_view, 4> flags{"--quiet", "--no-launch", "--uninstall", "--license-notices"};
  std::optional<std::string> log_path;
  std::vector<std::string_view> seen;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (arguments[i] == "--log" && i + 1 < arguments.size() && !log_path) {
      log_path = arguments[++i];
      continue;
    }
    require(std::ranges::find(flags, arguments[i]) != flags.end());
    require(std::ranges::find(seen, arguments[i]) == seen.end());
    seen.push_back(arguments[i]);
  }
  if (const auto* request = std::get_if<tessaro::Request>(&action)) {
    require(log_path_of(*request) == log_path && (!log_path || !log_path->empty()));
  } else {
    require(!log_path);
  }
}

void check_result(const Parsed& first, const Parsed& second, const std::vector<std::string>& arguments) {
  require(first == second);
  if (first) {
    check_accepted(*first, arguments);
  } else {
    check_usage_error(first.error());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  if (data[0] % 2 == 0) {
    const auto arguments = split_at_nul(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    check_result(tessaro::parse_command_line(arguments), tessaro::parse_command_line(arguments), arguments);
    return 0;
  }

  std::u16string units;
  for (std::size_t i = 1; i + 1 < size; i += 2) units.push_back(char16_t(data[i] | (data[i + 1] << 8)));
  std::vector<std::u16string> command_line{u"tessaro-setup.exe"};
  for (std::u16string& argument : split_at_nul(std::u16string_view(units))) command_line.push_back(std::move(argument));

  const Parsed parsed = tessaro::parse_native_command_line(command_line);
  require(parsed == tessaro::parse_native_command_line(command_line));
  if (!std::ranges::all_of(command_line, tessaro::is_valid_utf16)) {
    require(!parsed.has_value());
    check_usage_error(parsed.error());
    return 0;
  }
  // Valid UTF-16 reads as its UTF-8, exactly as the arguments would read given that way.
  std::vector<std::string> arguments;
  for (std::size_t i = 1; i < command_line.size(); ++i) arguments.push_back(tessaro::from_wide_lossy(command_line[i]));
  check_result(tessaro::parse_command_line(arguments), parsed, arguments);
  require(parsed || tessaro::is_valid_utf8(tessaro::usage_problem_text(parsed.error())));
  return 0;
}
