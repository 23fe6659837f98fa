#pragma once
// Closing the running client before its files are replaced or removed.

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "errors/errors.h"
#include "system/file_system_api.h"
#include "system/process_api.h"
#include "system/restart_manager_api.h"
#include "system/result.h"
#include "system/windows_api.h"
#include "ui/ui.h"

namespace tessaro {

// After the shutdown request: at most this many pauses of this length, each followed by
// a fresh query.
inline constexpr int close_poll_limit = 75;
inline constexpr std::uint32_t close_poll_pause_milliseconds = 200;

// What closing needs of the system: the Restart Manager, the file probe of the fallback,
// and the pause between polls, which a cancel of the run ends.
struct ClosingSystem {
  RestartManagerApi& restart_manager;
  FileSystemApi& files;
  ProcessApi& process;
  RunLog& log;
  RunProgress& progress;
  ThreadApi& threads;

  ClosingSystem(RestartManagerApi& restart_manager_api, FileSystemApi& files_api, ProcessApi& process_api,
                RunLog& run_log = no_run_log(), RunProgress& run_progress = no_run_progress(),
                ThreadApi& thread_api = system_threads())
      : restart_manager(restart_manager_api),
        files(files_api),
        process(process_api),
        log(run_log),
        progress(run_progress),
        threads(thread_api) {}
  // Every caller holds the whole port; closing takes only its three areas, the log, the
  // progress and the threads.
  ClosingSystem(WindowsApi& system)
      : ClosingSystem(system.restart_manager, system.files, system.process, system.log, system.progress,
                      system.threads) {}
};

namespace close_outcome {
struct NothingRunning {
  friend bool operator==(const NothingRunning&, const NothingRunning&) = default;
};
struct Closed {
  friend bool operator==(const Closed&, const Closed&) = default;
};
struct Declined {
  friend bool operator==(const Declined&, const Declined&) = default;
};
// The programs that still hold the files after the wait.
struct StillRunning {
  std::vector<std::string> names;
  bool ours = false;  // one of them was found by the process list: it runs a program file of the folder
  friend bool operator==(const StillRunning&, const StillRunning&) = default;
};
// The probe of the fallback found a file in use: the first one, with its holders as far as
// they can be named.
struct InUse {
  FileInUse file;
  friend bool operator==(const InUse&, const InUse&) = default;
};
struct Failed {
  IoError error;  // a Restart Manager failure after the user agreed
  friend bool operator==(const Failed&, const Failed&) = default;
};
}  // namespace close_outcome

using CloseOutcome = std::variant<close_outcome::NothingRunning, close_outcome::Closed, close_outcome::Declined,
                                  close_outcome::StillRunning, close_outcome::InUse, close_outcome::Failed>;

// The whole procedure: find the applications that hold the files of the install folder
// (`paths`) and the processes that run a program file of that folder, ask the user once, ask
// them to close (the Restart Manager's through a shutdown, the others through their windows;
// nothing is killed) and wait for them; a cancel during the wait counts as declined. When
// neither the Restart Manager nor the process list finds anyone before the question because
// the Restart Manager cannot answer, the files are probed instead, and nothing is asked or
// closed. `question` is asked in the user's language.
CloseOutcome run_closing_procedure(ClosingSystem system, Ui& ui, const std::string& question, const NativePath& folder,
                                   std::span<const NativePath> paths);

// Fills in who holds the file, when its holders are not known yet: the applications that the
// Restart Manager lists for that one file, and the install folder's processes that run it.
void name_holders(ClosingSystem system, const NativePath& folder, FileInUse& held);

// Success when nothing runs or everything closed; else Cancelled, StillRunning, FileInUse or Io.
Result<void, StepError> close_running_program(ClosingSystem system, Ui& ui, const std::string& question,
                                              const NativePath& folder, std::span<const NativePath> paths);

}  // namespace tessaro
