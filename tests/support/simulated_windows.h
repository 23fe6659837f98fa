#pragma once
// A whole simulated Windows for one run of the setup: one of each simulated area on one
// core, the WindowsApi bundle over them, the state that a run leaves behind in a form that
// compares, and the sweep that plants one fault at every fallible call of a run.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "simulated_com.h"
#include "simulated_dialogs.h"
#include "simulated_file_system.h"
#include "simulated_process.h"
#include "simulated_progress_window.h"
#include "simulated_registry.h"
#include "simulated_restart_manager.h"
#include "simulated_shell.h"
#include "simulated_threads.h"
#include "simulation_core.h"
#include "system/windows_api.h"

namespace tessaro::sim {

// Everything a run of the setup can leave behind that a user could see.
struct WorldState {
  std::map<std::string, std::string> files;         // full path (UTF-8, as stored) -> content
  std::vector<std::string> folders;                 // full paths, sorted
  std::map<std::string, std::uint32_t> attributes;  // full path -> attribute bits, for files that have any
  // key -> its values in the order first written, each as name and typed data.
  std::map<std::string, std::vector<std::pair<std::string, RegistryData>>> registry;
  friend bool operator==(const WorldState&, const WorldState&) = default;
};

// One line per file, folder and value, for a failure message.
std::string describe(const WorldState& state);
// The lines of one state that the other lacks, each marked "-" (only in a) or "+" (only in b).
std::string difference(const WorldState& a, const WorldState& b);

class SimulatedWindows {
 public:
  // The user Ann's standard folders: the downloads folder with the setup, the Start-menu
  // programs folder and the temporary folder exist; nothing is installed.
  SimulatedWindows();
  SimulatedWindows(const SimulatedWindows&) = delete;
  SimulatedWindows& operator=(const SimulatedWindows&) = delete;

  SimulationCore core;
  SimulatedFileSystem files{core};
  SimulatedRegistry registry{core};
  SimulatedShell shell{core, &files};
  SimulatedCom com{core, files};
  SimulatedRestartManager restart_manager{core};
  SimulatedProcess process{core};
  SimulatedProgressWindow progress_window{core};
  SimulatedDialogs dialogs{core, progress_window};
  SimulatedThreads threads;

  WindowsApi& api() { return api_; }

  // The files and folders below C:\ and the values of the keys that the setup writes.
  WorldState state() const;

 private:
  WindowsApi api_{files,   registry, shell,           com,          restart_manager,
                  process, dialogs,  progress_window, no_run_log(), threads};
};

// The registry keys that the setup writes, below HKEY_CURRENT_USER.
std::vector<std::string> setup_registry_keys();

// What one run of a sweep plants. Call numbers count the fallible calls of the run itself,
// from 1, not those of the preparation.
struct PlannedFault {
  std::size_t call;
  std::uint32_t code;
  std::size_t tries = 1;  // the call and the next tries - 1 of the same operation on the same subject
};
struct FaultPlan {
  std::vector<PlannedFault> faults;
  std::optional<std::size_t> crash;  // the world stops before this call
};
// "fault at 12 (code 5), crash at 30", for a finding.
std::string describe(const FaultPlan& plan);

// A run made under a plan: the world as it left it (after a crash with the unflushed data lost
// and every fault cleared, so that later runs see the disk as a restart would), the exit code
// (meaningless after a crash) and the fallible calls of the run.
struct PlannedRun {
  std::unique_ptr<SimulatedWindows> world;
  int exit_code = 0;
  bool crashed = false;
  std::vector<CallRecord> calls;
};
PlannedRun run_planned(const std::function<void(SimulatedWindows&)>& prepare,
                       const std::function<int(SimulatedWindows&)>& run, const FaultPlan& plan);

}  // namespace tessaro::sim
