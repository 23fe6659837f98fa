#pragma once
// The process exit codes of a run.

namespace tessaro {

enum class ExitCode : int {
  success = 0,
  failed = 1,
  usage = 2,
  cancelled = 3,
  newer_installed = 4,
  busy = 5,
  still_running = 6,
};

}  // namespace tessaro
