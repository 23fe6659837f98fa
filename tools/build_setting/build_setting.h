#pragma once
// The rules for the configured texts that the build writes into generated code and into the
// resource script: checked when the build is configured, so that a value no setup could
// use never reaches an executable.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessaro::tools {

enum class SettingKind {
  Text,     // any text that the generated C++ header or the resource script holds
  Version,  // the setup's version: a text that is also a version by the setup's own rules
};

// The largest number a field of the version block holds: each is 16 bits.
inline constexpr std::uint64_t max_version_block_number = 65535;

// Why the value of the setting `name` is refused, naming the value and what is accepted;
// none when it is accepted. A version is refused too when one of its three numbers does not
// fit the version block.
std::optional<std::string> setting_refusal(SettingKind kind, std::string_view name, std::string_view value);

// The four numbers of the version block's fixed file and product version for an accepted
// version, as the resource script writes them: its three numbers and 0 ("2,3,1,0" for 2.3.1,
// "1,0,0,0" for 1.0.0-beta.1, whose pre-release the block cannot say); none for a text that
// is no version.
std::optional<std::string> version_block(std::string_view version);

}  // namespace tessaro::tools
