#pragma once
// How the setup talks to the user: questions and closing messages. The callers hold
// a Ui by reference and never learn which kind it is.

#include <string_view>

namespace tessaro {

class Ui {
 public:
  virtual ~Ui() = default;

  // Asks a question: true for yes.
  virtual bool confirm(std::string_view text) = 0;
  // Tells the user something; returns once it has been acknowledged.
  virtual void info(std::string_view text) = 0;
  // Tells the user of a failure; returns once it has been acknowledged.
  virtual void error(std::string_view text) = 0;
};

}  // namespace tessaro
