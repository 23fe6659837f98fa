#include "entry/run_entry.h"

#include "driver/run_setup.h"
#include "entry/entry_decision.h"

namespace tessaro {

ExitCode run_entry(WindowsApi& system, std::span<const std::byte> payload) {
  const EntryDecision decision = decide_entry(system.process);
  if (const auto* exit = std::get_if<EntryExit>(&decision)) return exit->code;
  return run_setup(system, std::get<Request>(decision), payload);
}

}  // namespace tessaro
