#include "driver/run_setup.h"

#include <optional>
#include <type_traits>
#include <variant>
#include <string>

#include "driver/choose_language.h"
#include "driver/launch_program.h"
#include "driver/log_header.h"
#include "driver/run_uninstall.h"
#include "install/install.h"
#include "log/file_run_log.h"
#include "log/logging_ui.h"
#include "log/logging_windows.h"
#include "messages/catalogue.h"
#include "messages/dialog_ui.h"
#include "messages/quiet_ui.h"
#include "messages/reason_text.h"
#include "messages/ui.h"
#include "messages/window_progress.h"
#include "payload/payload.h"
#include "text/native_path.h"
#include "text/wide_text.h"
#include "windows/known_folders.h"
#include "product.h"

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

ExitCode run_install(WindowsApi& system, Ui& ui, Lang lang, const Install& request,
                     std::span<const std::byte> range) {
  const auto payload = parse_payload(range);
  if (!payload) return install_failed(system.process, ui, lang, to_bad_payload(payload.error()));
  const auto installed = install(system, ui, lang, app_info(), *payload);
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
  if (std::holds_alternative<StillRunning>(error)) {
    ui.error(message(lang, "installer.still_running"));
    return ExitCode::still_running;
  }
  return install_failed(system.process, ui, lang, error);
}

// The lock, the request's work and the lock's release.
ExitCode run_request(WindowsApi& system, Ui& ui, Lang lang, const Request& request,
                     std::span<const std::byte> payload) {
  const MutexResult lock = system.process.create_mutex(to_wide(setup_lock_name()));
  if (!lock.handle && lock.last_error != win32_error::access_denied) {
    ui.error(message(lang, "installer.failed", {{"reason", os_error_text(system.process, lock.last_error)}}));
    return ExitCode::failed;
  }
  // A setup running as administrator made the mutex with a security descriptor that keeps
  // ordinary users out: access denied means the lock exists and is held.
  if (!lock.handle || lock.last_error == win32_error::already_exists) {
    if (lock.handle) system.process.close_handle(*lock.handle);
    ui.error(message(lang, "installer.busy"));
    return ExitCode::busy;
  }
  // Only the mutex's existence is the lock: it is never waited on or owned.
  const ExitCode code = std::visit(
      [&](const auto& r) {
        if constexpr (std::is_same_v<std::decay_t<decltype(r)>, Uninstall>) {
          return run_uninstall(system, ui, lang);
        } else {
          return run_install(system, ui, lang, r, payload);
        }
      },
      request);
  // A cancel shows nothing, so the log says where it came from.
  if (system.progress.cancel_requested()) system.log.note("cancelled", "by the user in the progress window");
  system.process.close_handle(*lock.handle);
  return code;
}

const std::optional<std::string>& log_path_of(const Request& request) {
  return std::visit([](const auto& r) -> const std::optional<std::string>& { return r.log_path; }, request);
}

// The run with its log: the file is made before anything else, and a run that cannot have
// the log it was asked for changes nothing.
ExitCode run_logged(WindowsApi& system, Ui& ui, Lang lang, const Request& request, std::span<const std::byte> payload,
               const std::string& path) {
  const auto log = FileRunLog::create(system.files, system.process, native_path(path));
  if (!log) {
    const std::string reason = io_error_text(system.process, log.error());
    ui.error(message(lang, "installer.log_failed", {{"path", path}, {"reason", reason}}));
    return ExitCode::failed;
  }
  write_log_header(system, **log, lang, request);
  LoggedWindows logged(system, **log);
  LoggingUi logged_ui(ui, **log);
  const ExitCode code = run_request(logged.api(), logged_ui, lang, request, payload);
  (*log)->write_line("exit code " + std::to_string(static_cast<int>(code)));
  return code;
}

ExitCode run_with_ui(WindowsApi& system, Ui& ui, Lang lang, const Request& request,
                     std::span<const std::byte> payload) {
  if (const auto& log_path = log_path_of(request)) return run_logged(system, ui, lang, request, payload, *log_path);
  return run_request(system, ui, lang, request, payload);
}

// The port with the run's progress in it.
WindowsApi with_progress(WindowsApi& system, RunProgress& progress) {
  return WindowsApi{system.files,   system.registry, system.shell,           system.com, system.restart_manager,
                    system.process, system.dialogs,  system.progress_window, system.log, system.threads,
                    progress};
}

}  // namespace

ExitCode run_setup(WindowsApi& system, const Request& request, std::span<const std::byte> payload) {
  const Lang lang = choose_language(system.process);
  if (is_quiet(request)) {
    QuietUi ui(system.process);
    return run_with_ui(system, ui, lang, request, payload);
  }
  // An interactive run's boxes and its progress window share one caption.
  const std::string caption = message(lang, "installer.title");
  DialogUi ui(system.dialogs, caption);
  WindowProgress progress(system.progress_window, caption, message(lang, "installer.cancel"));
  WindowsApi shown = with_progress(system, progress);
  return run_with_ui(shown, ui, lang, request, payload);
}

}  // namespace tessaro
