#include "entry/run_entry.h"

#include "driver/run_setup.h"
#include "entry/entry_decision.h"

namespace tessaro {

ExitCode run_entry(WindowsApi& system, std::span<const std::byte> payload) {
  EntryDecision decision{EntryExit{ExitCode::failed}};
  // Reading the command line allocates; should that fail, the process ends as failed, having
  // done nothing, rather than through abort(), whose exit code reads as a cancel.
  try {
    decision = decide_entry(system.process);
  } catch (...) {
    return ExitCode::failed;
  }
  if (const auto* exit = std::get_if<EntryExit>(&decision)) return exit->code;
  return run_setup(system, std::get<Request>(decision), payload);
}

}  // namespace tessaro
