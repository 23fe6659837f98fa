#pragma once
// A whole simulated Windows for one run of the setup: one of each simulated area on one
// core, the WindowsApi bundle over them, the state that a run leaves behind in a form that
// compares, and the sweep that plants one fault at every fallible call of a run.

#include <cstddef>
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
#include "simulated_registry.h"
#include "simulated_restart_manager.h"
#include "simulated_shell.h"
#include "simulation_core.h"
#include "system/windows_api.h"

namespace tessaro::sim {

// Everything a run of the setup can leave behind that a user could see.
struct WorldState {
  std::map<std::string, std::string> files;  // full path (UTF-8, as stored) -> content
  std::vector<std::string> folders;          // full paths, sorted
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
  SimulatedDialogs dialogs{core};

  WindowsApi& api() { return api_; }

  // The files and folders below C:\ and the values of the keys that the setup writes.
  WorldState state() const;

 private:
  WindowsApi api_{files, registry, shell, com, restart_manager, process, dialogs};
};

// The registry keys that the setup writes, below HKEY_CURRENT_USER.
std::vector<std::string> setup_registry_keys();

enum class FaultKind {
  FailCall,  // the call fails with an error code; everything else goes on
  Crash,     // the world stops at the call; unflushed file data is lost
};

// One run of the sweep: the fault planted, and the world as the run left it.
struct FaultedRun {
  FaultKind kind;
  std::size_t call;       // the fallible call, counted from 1
  std::string operation;  // the port operation of that call
  std::u16string subject;
  int exit_code;          // the run's; meaningless after a crash
};

// Runs `run` on a fresh world made by `prepare` without a fault, then once for every
// fallible call k of that run with call k failing with `code` (or the world crashing
// there). `inspect` sees each finished world and returns what it finds wrong; the sweep
// returns every finding, prefixed with the fault, and the number of fault points.
struct SweepReport {
  std::size_t fault_points = 0;
  std::vector<std::string> violations;
};
SweepReport sweep_single_faults(FaultKind kind, std::uint32_t code,
                                const std::function<void(SimulatedWindows&)>& prepare,
                                const std::function<int(SimulatedWindows&)>& run,
                                const std::function<std::vector<std::string>(SimulatedWindows&, const FaultedRun&)>&
                                    inspect);

}  // namespace tessaro::sim
