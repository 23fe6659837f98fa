#include "entry/entry_decision.h"

#include <optional>
#include <string>
#include <vector>

#include "entry/command_line.h"
#include "entry/notices_text.h"
#include "entry/standard_stream.h"
#include "entry/usage_text.h"
#include "text/wide_text.h"

namespace tessaro {
namespace {

// The arguments after the program name as UTF-8, or the problem of the first that holds an
// unpaired surrogate: it equals no flag, and as the value of "--log" it would name another
// file than the one meant.
std::expected<std::vector<std::string>, UsageError> arguments_after_program_name(
    const std::vector<std::u16string>& command_line) {
  std::vector<std::string> arguments;
  for (std::size_t i = 1; i < command_line.size(); ++i) {
    if (!is_valid_utf16(command_line[i])) {
      return std::unexpected(UsageError{.problem = UsageProblem::NotUnicode, .position = i});
    }
    arguments.push_back(from_wide_lossy(command_line[i]));
  }
  return arguments;
}

std::span<const std::byte> bytes_of(std::string_view text) { return std::as_bytes(std::span(text.data(), text.size())); }

// Text the user asked for on standard output: without a stream it is dropped, and the run
// still succeeds; a write that fails does not.
EntryExit write_requested(ProcessApi& process, std::string_view text) {
  switch (write_standard_stream(process, StandardStream::Output, bytes_of(text))) {
    case StandardStreamResult::Written:
    case StandardStreamResult::NoStream:
      return EntryExit{ExitCode::success};
    case StandardStreamResult::WriteFailed:
      break;
  }
  return EntryExit{ExitCode::failed};
}

// No box: a deployment that mistypes an option must end at once, not wait for a click.
EntryExit reject(ProcessApi& process, const UsageError& error) {
  const std::string text = usage_problem_text(error) + "\n" + usage_text();
  (void)write_standard_stream(process, StandardStream::Error, bytes_of(text));
  return EntryExit{ExitCode::usage};
}

}  // namespace

EntryDecision decide_entry(ProcessApi& process) {
  // Without its command line the process cannot know what it was asked, so it does nothing.
  const auto command_line = process.command_line_arguments();
  if (!command_line) return reject(process, UsageError{UsageProblem::Unreadable});

  const auto arguments = arguments_after_program_name(*command_line);
  if (!arguments) return reject(process, arguments.error());
  const auto action = parse_command_line(*arguments);
  if (!action) return reject(process, action.error());
  if (std::holds_alternative<WriteNotices>(*action)) return write_requested(process, NOTICES_TEXT);
  if (std::holds_alternative<WriteUsage>(*action)) return write_requested(process, usage_text());
  return std::get<Request>(*action);
}

}  // namespace tessaro
