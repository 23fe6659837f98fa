#include "messages/progress_line.h"

namespace tessaro {

std::string install_progress_line(Lang lang, std::string_view version, const std::optional<std::string>& installed) {
  const MessageArg setup_version{"version", std::string(version)};
  if (!installed || installed->empty()) return message(lang, "installer.progress_install", {setup_version});
  if (*installed == version) return message(lang, "installer.progress_reinstall", {setup_version});
  return message(lang, "installer.progress_update", {{"installed", *installed}, setup_version});
}

}  // namespace tessaro
