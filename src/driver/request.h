#pragma once
// What the command line asks of the setup driver.

#include <variant>

namespace tessaro {

struct Install {
  bool quiet = false;
  bool launch = true;  // start the installed program after a successful install
  friend bool operator==(const Install&, const Install&) = default;
};

struct Uninstall {
  bool quiet = false;
  friend bool operator==(const Uninstall&, const Uninstall&) = default;
};

using Request = std::variant<Install, Uninstall>;

}  // namespace tessaro
