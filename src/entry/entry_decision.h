#pragma once
// What the process entry decides from its command line.

#include <variant>

#include "driver/exit_code.h"
#include "driver/request.h"
#include "system/process_api.h"

namespace tessaro {

// The entry ends the process itself with this code.
struct EntryExit {
  ExitCode code;
  friend bool operator==(const EntryExit&, const EntryExit&) = default;
};

// Either the request for the setup driver, or the end of the process: a command line
// that is not accepted (having done nothing), or "--license-notices" (having written
// the notices text to standard output).
using EntryDecision = std::variant<Request, EntryExit>;

EntryDecision decide_entry(ProcessApi& process);

}  // namespace tessaro
