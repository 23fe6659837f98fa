#pragma once
// The user interface with a log around it: what the user was asked and told, and the answer.

#include <string_view>

#include "system/run_log.h"
#include "ui/ui.h"

namespace tessaro {

class LoggingUi final : public Ui {
 public:
  LoggingUi(Ui& inner, RunLog& log) : inner_(inner), log_(log) {}

  bool confirm(std::string_view text) override;
  void info(std::string_view text) override;
  void error(std::string_view text) override;

 private:
  Ui& inner_;
  RunLog& log_;
};

}  // namespace tessaro
