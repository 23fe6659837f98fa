#include "driver/run_texts.h"

#include <optional>
#include <variant>

#include "messages/progress_line.h"
#include "text/wide_text.h"

namespace tessaro {
namespace {

template <class Error>
std::optional<std::string> any_in_use_message(Lang lang, const Error& error) {
  if (const auto* still = std::get_if<StillRunning>(&error)) {
    return still->ours ? message(lang, "installer.still_running") : programs_in_use_message(lang, still->names);
  }
  if (const auto* held = std::get_if<FileInUse>(&error)) {
    return file_in_use_message(lang, from_wide_lossy(held->path), held->holders);
  }
  return std::nullopt;
}

}  // namespace

InstallTexts install_texts(Lang lang, const AppInfo& app) {
  return InstallTexts{
      .progress_line =
          [lang, version = app.version](const std::optional<std::string>& installed) {
            return install_progress_line(lang, version, installed);
          },
      .shortcut_description = message(lang, "desktop_entry.comment"),
      .closing_question = message(lang, "installer.running"),
  };
}

UninstallTexts uninstall_texts(Lang lang, const std::string& user_data) {
  return UninstallTexts{
      .confirm_question = message(lang, "installer.uninstall_confirm", {{"path", user_data}}),
      .progress_line = message(lang, "installer.progress_uninstall"),
      .closing_question = message(lang, "installer.running"),
  };
}

std::optional<std::string> in_use_message(Lang lang, const InstallError& error) {
  return any_in_use_message(lang, error);
}

std::optional<std::string> in_use_message(Lang lang, const UninstallError& error) {
  return any_in_use_message(lang, error);
}

}  // namespace tessaro
