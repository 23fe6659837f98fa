#include "log/logging_ui.h"

#include <string>

namespace tessaro {

bool LoggingUi::confirm(std::string_view text) {
  log_.write_line("ask: " + std::string(text));
  const bool yes = inner_.confirm(text);
  log_.write_line(yes ? "answer: yes" : "answer: no");
  return yes;
}

void LoggingUi::info(std::string_view text) {
  log_.write_line("tell: " + std::string(text));
  inner_.info(text);
}

void LoggingUi::error(std::string_view text) {
  log_.write_line("error: " + std::string(text));
  inner_.error(text);
}

}  // namespace tessaro
