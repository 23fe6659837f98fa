#include "build_setting.h"

#include <algorithm>

#include "version/version.h"

namespace tessaro::tools {
namespace {

// Printable ASCII needs no escape in a C++ string literal nor in a resource-script string,
// except the double quote and the backslash. Other bytes would depend on the code page that
// the resource compiler assumes.
bool needs_no_escape(char c) { return c >= 0x20 && c <= 0x7E && c != '"' && c != '\\'; }

constexpr std::string_view text_rule =
    "printable ASCII characters other than the double quote and the backslash are accepted";
constexpr std::string_view version_rule =
    "a version is accepted: three numbers without leading zeros joined by dots (MAJOR.MINOR.PATCH), optionally "
    "followed by a hyphen and a pre-release of dot-separated identifiers made of letters, digits and hyphens "
    "(numeric ones without leading zeros), such as 1.0.0 or 1.0.0-beta.1; build metadata (+...) is not";

constexpr std::string_view version_block_rule =
    "versions whose three numbers are at most 65535 are accepted: the version block of the executables "
    "(FILEVERSION, PRODUCTVERSION) holds each in 16 bits";

std::string refusal(std::string_view name, std::string_view value, std::string_view rule) {
  return std::string(name) + " is \"" + std::string(value) + "\", which is not accepted: only " + std::string(rule) +
         ".";
}

}  // namespace

std::optional<std::string> setting_refusal(SettingKind kind, std::string_view name, std::string_view value) {
  if (!std::all_of(value.begin(), value.end(), needs_no_escape)) return refusal(name, value, text_rule);
  if (kind != SettingKind::Version) return std::nullopt;
  const auto version = parse_version(value);
  if (!version) return refusal(name, value, version_rule);
  if (std::max({version->major, version->minor, version->patch}) > max_version_block_number) {
    return refusal(name, value, version_block_rule);
  }
  return std::nullopt;
}

std::optional<std::string> version_block(std::string_view version) {
  const auto parsed = parse_version(version);
  if (!parsed) return std::nullopt;
  return std::to_string(parsed->major) + "," + std::to_string(parsed->minor) + "," + std::to_string(parsed->patch) +
         ",0";
}

}  // namespace tessaro::tools
