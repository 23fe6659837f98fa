#pragma once
// The port: every Windows operation the setup uses, grouped by area. The logic
// reaches the system only through these; the adapter in win32/ makes the real calls,
// the simulation in tests/support/ stands in for them on the host.

#include "system/com_api.h"
#include "system/dialog_api.h"
#include "system/file_system_api.h"
#include "system/process_api.h"
#include "system/progress_window_api.h"
#include "system/registry_api.h"
#include "system/restart_manager_api.h"
#include "system/run_log.h"
#include "system/run_progress.h"
#include "system/shell_api.h"

namespace tessaro {

struct WindowsApi {
  FileSystemApi& files;
  RegistryApi& registry;
  ShellApi& shell;
  ComApi& com;
  RestartManagerApi& restart_manager;
  ProcessApi& process;
  DialogApi& dialogs;
  ProgressWindowApi& progress_window;
  // Not Windows areas: where the logic notes what it did about a failure, and where the work
  // reports its progress and learns of a cancel.
  RunLog& log = no_run_log();
  RunProgress& progress = no_run_progress();
};

}  // namespace tessaro
