#include "entry/entry_decision.h"

#include <optional>
#include <string>
#include <vector>

#include "entry/command_line.h"
#include "entry/notices_text.h"
#include "entry/standard_output.h"
#include "text/wide_text.h"

namespace tessaro {
namespace {

// The arguments after the program name as UTF-8; none when one holds an unpaired surrogate:
// it equals no flag, and as the value of "--log" it would name another file than the one meant.
std::optional<std::vector<std::string>> arguments_after_program_name(const std::vector<std::u16string>& command_line) {
  std::vector<std::string> arguments;
  for (std::size_t i = 1; i < command_line.size(); ++i) {
    if (!is_valid_utf16(command_line[i])) return std::nullopt;
    arguments.push_back(from_wide_lossy(command_line[i]));
  }
  return arguments;
}

EntryExit write_notices(ProcessApi& process) {
  const auto bytes = std::as_bytes(std::span(NOTICES_TEXT.data(), NOTICES_TEXT.size()));
  switch (write_standard_output(process, bytes)) {
    case StandardOutputResult::Written:
    case StandardOutputResult::NoStandardOutput:
      return EntryExit{ExitCode::success};
    case StandardOutputResult::WriteFailed:
      break;
  }
  return EntryExit{ExitCode::failed};
}

}  // namespace

EntryDecision decide_entry(ProcessApi& process) {
  // Without its command line the process cannot know what it was asked, so it does nothing.
  const auto command_line = process.command_line_arguments();
  if (!command_line) return EntryExit{ExitCode::usage};

  const auto arguments = arguments_after_program_name(*command_line);
  if (!arguments) return EntryExit{ExitCode::usage};
  const auto action = parse_command_line(*arguments);
  if (!action) return EntryExit{ExitCode::usage};
  if (std::holds_alternative<WriteNotices>(*action)) return write_notices(process);
  return std::get<Request>(*action);
}

}  // namespace tessaro
