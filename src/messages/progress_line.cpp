#include "messages/progress_line.h"

namespace tessaro {

std::string install_progress_line(Lang lang, std::string_view version, const std::optional<std::string>& installed) {
  const std::string setup_version(version);
  if (!installed || installed->empty()) return message(lang, "installer.progress_install", {{"version", setup_version}});
  if (*installed == version) return message(lang, "installer.progress_reinstall", {{"version", setup_version}});
  return message(lang, "installer.progress_update", {{"installed", *installed}, {"version", setup_version}});
}

}  // namespace tessaro
