#pragma once
// A user interface that answers every question from the test and remembers what it saw.

#include <string>
#include <string_view>
#include <vector>

#include "ui/ui.h"

namespace tessaro {

class ScriptedUi final : public Ui {
 public:
  bool answer = true;
  std::vector<std::string> questions;
  std::vector<std::string> messages;  // info and error texts

  bool confirm(std::string_view text) override {
    questions.emplace_back(text);
    return answer;
  }
  void info(std::string_view text) override { messages.emplace_back(text); }
  void error(std::string_view text) override { messages.emplace_back(text); }
};

}  // namespace tessaro
