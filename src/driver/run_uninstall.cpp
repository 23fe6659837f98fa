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
  if (const auto in_use = in_use_message(lang, error)) {
    ui.error(*in_use);
    return ExitCode::still_running;
  }
  // Nothing was attempted, so nothing was left incomplete.
  if (std::holds_alternative<NoInstallation>(error)) {
    ui.error(message(lang, "installer.no_installation"));
    return ExitCode::failed;
  }
  ui.error(message(lang, "installer.uninstall_failed", {{"reason", reason_text(process, error)}}));
  return ExitCode::failed;
}

// Whether the folder of the user's hosts, keys and settings exists, wherever a link leads.
bool user_data_is_there(FileSystemApi& files, ProcessApi& process) {
  const auto folder = user_data_folder(process);
  if (!folder) return false;
  const auto found = files.query_metadata(to_wide(*folder));
  return found && found->is_directory;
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
  ui.info(user_data_is_there(system.files, system.process)
              ? message(lang, "installer.uninstalled", {{"path", user_data}})
              : message(lang, "installer.uninstalled_without_data"));
  return ExitCode::success;
}

}  // namespace tessaro
