#pragma once
// What the command line asks of the setup driver.

#include <optional>
#include <string>
#include <variant>

namespace tessaro {

struct Install {
  bool quiet = false;
  bool launch = true;                   // start the installed program after a successful install
  std::optional<std::string> log_path;  // "--log PATH": where the run writes its log (UTF-8)
  friend bool operator==(const Install&, const Install&) = default;
};

struct Uninstall {
  bool quiet = false;
  std::optional<std::string> log_path;
  friend bool operator==(const Uninstall&, const Uninstall&) = default;
};

using Request = std::variant<Install, Uninstall>;

}  // namespace tessaro
