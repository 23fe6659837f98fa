#include "driver/run_uninstall.h"

#include <string>
#include <variant>

#include "driver/run_texts.h"
#include "install/uninstall.h"
#include "messages/reason_text.h"
#include "text/native_path.h"
#include "text/wide_text.h"

namespace tessaro {
namespace {

ExitCode failure_ending(ProcessApi& process, Ui& ui, Lang lang, const UninstallError& error) {
  if (std::holds_alternative<Cancelled>(error)) return ExitCode::cancelled;
  if (std::holds_alternative<StillRunning>(error)) {
    ui.error(message(lang, "installer.still_running"));
    return ExitCode::still_running;
  }
  if (const auto* held = std::get_if<FileInUse>(&error)) {
    ui.error(file_in_use_message(lang, from_wide_lossy(held->path), held->holders));
    return ExitCode::still_running;
  }
  ui.error(message(lang, "installer.uninstall_failed", {{"reason", reason_text(process, error)}}));
  return ExitCode::failed;
}

}  // namespace

ExitCode run_uninstall(WindowsApi& system, Ui& ui, Lang lang, const AppInfo& app) {
  // An uninstaller that cannot name itself cannot know its installation: it ends without a word.
  const auto self_path = system.process.module_file_name();
  if (!self_path) return ExitCode::failed;
  const auto folder = parent_folder(*self_path);
  if (!folder) return ExitCode::failed;
  const std::string user_data = user_data_text(system.process);
  const auto removed = uninstall(system, ui, uninstall_texts(lang, user_data), app, {*self_path, *folder});
  system.progress.end();
  if (!removed) return failure_ending(system.process, ui, lang, removed.error());
  ui.info(message(lang, "installer.uninstalled", {{"path", user_data}}));
  return ExitCode::success;
}

}  // namespace tessaro
