#pragma once
// The port: every Windows operation the setup uses, grouped by area. The logic
// reaches the system only through these; the adapter in win32/ makes the real calls,
// the simulation in tests/support/ stands in for them on the host.
//
// Threads. The run's own thread makes the calls of every area, with these exceptions:
// - While staging, the staging threads make file-system calls too: on paths, and on the
//   handles they opened; and so do the threads that check names for links, probe files and
//   delete them several at once (files/calls_on_threads.h). Calls on different
//   paths and handles may run at once, so every FileSystemApi is safe for concurrent calls.
//   A handle is used by one thread at a time; each staged file is opened, written and flushed
//   by one thread (the run's log file, which every thread writes to, takes one line at a time
//   under its own lock).
// - The log times and explains those calls where they are made: ProcessApi::tick_count,
//   module_handle and format_message may be called from any thread.
// - The staging threads report their bytes and look for a cancel: ProgressWindowApi's
//   set_position and cancel_pressed may be called from any thread.
// - The install tells the shell that associations changed while it cleans up:
//   ShellApi::sh_change_notify may be called from any thread.
// Every other call comes from the run's thread only; the simulation stops a test that breaks
// this.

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
#include "system/thread_api.h"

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
  // Not Windows areas: where the logic notes what it did about a failure, where the threads
  // that share the staging come from, and where the work reports its progress and learns of a
  // cancel.
  RunLog& log = no_run_log();
  ThreadApi& threads = system_threads();
  RunProgress& progress = no_run_progress();
};

}  // namespace tessaro
