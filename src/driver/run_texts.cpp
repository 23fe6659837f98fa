#include "driver/run_texts.h"

#include <optional>

#include "messages/progress_line.h"

namespace tessaro {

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

}  // namespace tessaro
