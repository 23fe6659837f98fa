#pragma once
// What the process entry decides from its command line.

#include <variant>

#include "driver/request.h"
#include "system/process_api.h"

namespace tessaro {

inline constexpr int usage_error_exit_code = 2;
// Standard output exists but the notices text could not all be written to it.
inline constexpr int notices_not_written_exit_code = 1;

// The entry ends the process itself with this code.
struct EntryExit {
  int code;
  friend bool operator==(const EntryExit&, const EntryExit&) = default;
};

// Either the request for the setup driver, or the end of the process: a command line
// that is not accepted (having done nothing), or "--license-notices" (having written
// the notices text to standard output).
using EntryDecision = std::variant<Request, EntryExit>;

EntryDecision decide_entry(ProcessApi& process);

}  // namespace tessaro
