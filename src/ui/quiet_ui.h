#pragma once
// The Ui of a quiet run: every question is answered yes, and each message becomes one
// line on standard error.

#include <string_view>

#include "system/process_api.h"
#include "ui/ui.h"

namespace tessaro {

class QuietUi final : public Ui {
 public:
  explicit QuietUi(ProcessApi& process) : process_(process) {}

  bool confirm(std::string_view text) override;
  // The text and a line feed on standard error; nothing when there is none.
  void info(std::string_view text) override;
  void error(std::string_view text) override;

 private:
  void write_line(std::string_view text);

  ProcessApi& process_;
};

}  // namespace tessaro
