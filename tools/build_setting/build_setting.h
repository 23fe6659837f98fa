#pragma once
// The rules for the configured texts that the build writes into generated code and into the
// resource script: checked when the build is configured, so that a value no setup could
// use never reaches an executable.

#include <optional>
#include <string>
#include <string_view>

namespace tessaro::tools {

enum class SettingKind {
  Text,     // any text that the generated C++ header or the resource script holds
  Version,  // the setup's version: a text that is also a version by the setup's own rules
};

// Why the value of the setting `name` is refused, naming the value and what is accepted;
// none when it is accepted.
std::optional<std::string> setting_refusal(SettingKind kind, std::string_view name, std::string_view value);

}  // namespace tessaro::tools
