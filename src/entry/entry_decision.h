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
// that is not accepted (having written what was wrong and the usage text to standard
// error, and done nothing else), "--license-notices" (having written the notices text to
// standard output) or "--help" (having written the usage text there).
using EntryDecision = std::variant<Request, EntryExit>;

EntryDecision decide_entry(ProcessApi& process);

}  // namespace tessaro
