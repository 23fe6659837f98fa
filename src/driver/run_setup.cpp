#include "driver/run_setup.h"

#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include "driver/choose_language.h"
#include "driver/launch_program.h"
#include "driver/log_header.h"
#include "driver/log_place.h"
#include "driver/run_texts.h"
#include "driver/run_uninstall.h"
#include "errors/errors.h"
#include "install/install.h"
#include "log/file_run_log.h"
#include "log/logging_ui.h"
#include "log/logging_windows.h"
#include "messages/catalogue.h"
#include "messages/reason_text.h"
#include "payload/payload.h"
#include "places/known_folders.h"
#include "product.h"
#include "text/native_path.h"
#include "text/wide_text.h"
#include "ui/dialog_ui.h"
#include "ui/quiet_ui.h"
#include "ui/ui.h"
#include "ui/window_progress.h"

namespace tessaro {
namespace {

AppInfo app_info() { return AppInfo{APP_ID, PRODUCT_NAME, SETUP_VERSION, PUBLISHER}; }

// Shared by the installer and the uninstaller it installs, so that neither runs beside the other.
std::string setup_lock_name() { return "Local\\" + (std::string(APP_ID) + ".setup"); }

bool is_quiet(const Request& request) {
  return std::visit([](const auto& r) { return r.quiet; }, request);
}

ExitCode install_failed(ProcessApi& process, Ui& ui, Lang lang, const InstallError& error) {
  ui.error(message(lang, "installer.failed", {{"reason", reason_text(process, error)}}));
  return ExitCode::failed;
}

// Starts the installed program; every failure on the way is dropped, the install has succeeded.
void start_installed_program(WindowsApi& system, const Payload& payload) {
  const auto folder = install_folder(system.shell);
  if (!folder) return;
  const auto program = find_program(payload);
  if (!program) return;
  if (!launch_program(system.process, join_path(*folder, program->name))) {
    system.log.note("ignored", "the installed program did not start; the install itself has succeeded");
  }
}

ExitCode run_install(WindowsApi& system, Ui& ui, Lang lang, const Install& request, std::span<const std::byte> range) {
  const auto payload = parse_payload(range);
  if (!payload) return install_failed(system.process, ui, lang, to_bad_payload(payload.error()));
  const AppInfo app = app_info();
  const auto installed = install(system, ui, install_texts(lang, app), app, *payload);
  system.progress.end();
  if (installed) {
    if (request.launch) start_installed_program(system, *payload);
    return ExitCode::success;
  }
  const InstallError& error = installed.error();
  if (const auto* newer = std::get_if<NewerInstalled>(&error)) {
    ui.info(newer_installed_message(lang, newer->installed));
    return ExitCode::newer_installed;
  }
  if (std::holds_alternative<Cancelled>(error)) return ExitCode::cancelled;
  if (const auto in_use = in_use_message(lang, error)) {
    ui.error(*in_use);
    return ExitCode::still_running;
  }
  return install_failed(system.process, ui, lang, error);
}

// The uninstaller is this program built without payload: started without "--uninstall" (a
// double click in its folder), it still does the one thing it can.
Request as_uninstall(const Request& request) {
  return std::visit([](const auto& r) -> Request { return Uninstall{.quiet = r.quiet, .log_path = r.log_path}; },
                    request);
}

const std::optional<std::string>& log_path_of(const Request& request) {
  return std::visit([](const auto& r) -> const std::optional<std::string>& { return r.log_path; }, request);
}

// The single-instance lock while it is held: only the mutex's existence is the lock, it is
// never waited on or owned. Closed when the run ends, however it ends.
class SetupLock {
 public:
  SetupLock(ProcessApi& process, KernelHandle handle) : process_(process), handle_(handle) {}
  SetupLock(const SetupLock&) = delete;
  SetupLock& operator=(const SetupLock&) = delete;
  ~SetupLock() { process_.close_handle(handle_); }

 private:
  ProcessApi& process_;
  KernelHandle handle_;
};

// One run and what it has made so far, which is also what reports an exception that ends it.
// Members go in reverse order: the log's last line is written while the lock is still held.
struct Run {
  WindowsApi& system;
  Request request;
  Lang lang = Lang::English;
  std::unique_ptr<Ui> ui;
  std::unique_ptr<WindowProgress> progress;  // of an interactive run
  std::optional<WindowsApi> shown;           // the port with that progress in it
  std::optional<SetupLock> lock;
  std::unique_ptr<FileRunLog> log;
  std::optional<LoggedWindows> logged;
  std::optional<LoggingUi> logged_ui;

  WindowsApi& unlogged() { return shown ? *shown : system; }
  WindowsApi& api() { return logged ? logged->api() : unlogged(); }
  Ui& current_ui() { return logged_ui ? *logged_ui : *ui; }
  ExitCode finish(ExitCode code) {
    if (log) log->write_line("exit code " + std::to_string(static_cast<int>(code)));
    return code;
  }
};

// Takes the lock through the port without a log: none may be made before the lock is held.
std::optional<ExitCode> take_lock(Run& run) {
  ProcessApi& process = run.unlogged().process;
  const MutexResult lock = process.create_mutex(to_wide(setup_lock_name()));
  if (!lock.handle && lock.last_error != win32_error::access_denied) {
    run.ui->error(message(run.lang, "installer.failed", {{"reason", os_error_text(process, lock.last_error)}}));
    return ExitCode::failed;
  }
  // A setup running as administrator made the mutex with a security descriptor that keeps
  // ordinary users out: access denied means the lock exists and is held.
  if (!lock.handle || lock.last_error == win32_error::already_exists) {
    if (lock.handle) process.close_handle(*lock.handle);
    run.ui->error(message(run.lang, "installer.busy"));
    return ExitCode::busy;
  }
  run.lock.emplace(process, *lock.handle);
  return std::nullopt;
}

// The log that the run was asked for, made only once the lock is held, so that a busy run
// never touches its path. A path where a file of the installation is or belongs is refused
// like a command line that is not accepted: one line on standard error, whatever the mode.
std::optional<ExitCode> open_log(Run& run, const std::string& path) {
  WindowsApi& system = run.unlogged();
  const NativePath log_path = native_path(path);
  if (log_takes_an_installation_place(system, run.request, log_path)) {
    QuietUi(system.process).error(message(run.lang, "installer.log_refused", {{"path", path}}));
    return ExitCode::usage;
  }
  auto log = FileRunLog::create(system.files, system.process, log_path);
  if (!log) {
    const std::string reason = io_error_text(system.process, log.error());
    run.ui->error(message(run.lang, "installer.log_failed", {{"path", path}, {"reason", reason}}));
    return ExitCode::failed;
  }
  run.log = std::move(*log);
  write_log_header(system, *run.log, run.lang, run.request);
  run.log->write_line("take the lock " + setup_lock_name());
  run.logged.emplace(system, *run.log);
  run.logged_ui.emplace(*run.ui, *run.log);
  return std::nullopt;
}

// The port with the run's progress in it.
WindowsApi with_progress(WindowsApi& system, RunProgress& progress) {
  return WindowsApi{system.files,   system.registry, system.shell,           system.com, system.restart_manager,
                    system.process, system.dialogs,  system.progress_window, system.log, system.threads,
                    progress};
}

// A quiet run writes to standard error. An interactive run's boxes and its progress window
// share one caption.
void make_ui(Run& run) {
  WindowsApi& system = run.system;
  if (is_quiet(run.request)) {
    run.ui = std::make_unique<QuietUi>(system.process);
    return;
  }
  const std::string caption = message(run.lang, "installer.title");
  run.ui = std::make_unique<DialogUi>(system.dialogs, caption);
  run.progress = std::make_unique<WindowProgress>(system.progress_window, caption,
                                                  message(run.lang, "installer.cancel"), run.lang);
  run.shown.emplace(with_progress(system, *run.progress));
}

ExitCode run_steps(Run& run, std::span<const std::byte> payload) {
  run.lang = choose_language(run.system.process);
  make_ui(run);
  if (auto refused = take_lock(run)) return *refused;
  if (const auto& path = log_path_of(run.request)) {
    if (auto refused = open_log(run, *path)) return *refused;
  }
  WindowsApi& system = run.api();
  const ExitCode code = std::visit(
      [&](const auto& r) {
        if constexpr (std::is_same_v<std::decay_t<decltype(r)>, Uninstall>) {
          return run_uninstall(system, run.current_ui(), run.lang, app_info());
        } else {
          return run_install(system, run.current_ui(), run.lang, r, payload);
        }
      },
      run.request);
  // A cancel shows nothing, so the log says where it came from.
  if (system.progress.cancel_requested()) system.log.note("cancelled", "by the user in the progress window");
  return code;
}

// The reason of what the runtime threw.
std::string thrown_reason(const std::exception_ptr& thrown) {
  try {
    std::rethrow_exception(thrown);
  } catch (const std::bad_alloc&) {
    return io_fault_text(IoFault::OutOfMemory);
  } catch (const std::exception& exception) {
    return internal_error_text(InternalError{exception.what()});
  } catch (...) {
    return internal_error_text(InternalError{});
  }
}

// An exception that ended the run is its failure, with one message and a line in the log.
// When even the report throws, the run still ends as failed, never through abort().
ExitCode report_thrown(Run& run, const std::exception_ptr& thrown) noexcept {
  try {
    const std::string reason = thrown_reason(thrown);
    if (run.log) run.log->write_line("thrown: " + reason);
    if (!run.ui) make_ui(run);
    const char* key =
        std::holds_alternative<Uninstall>(run.request) ? "installer.uninstall_failed" : "installer.failed";
    run.current_ui().error(message(run.lang, key, {{"reason", reason}}));
    return run.finish(ExitCode::failed);
  } catch (...) {
    return ExitCode::failed;
  }
}

}  // namespace

// Nothing thrown leaves the run: what the runtime throws (an allocation that fails, a thread
// that cannot start) would reach abort(), whose exit code 3 reads as a cancel.
ExitCode run_setup(WindowsApi& system, const Request& request, std::span<const std::byte> payload) {
  Run run{.system = system, .request = payload.empty() ? as_uninstall(request) : request};
  try {
    return run.finish(run_steps(run, payload));
  } catch (...) {
    return report_thrown(run, std::current_exception());
  }
}

}  // namespace tessaro
