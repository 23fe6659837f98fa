#include "version/version.h"

#include <algorithm>
#include <charconv>

namespace tessaro {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool all_digits(std::string_view text) { return std::all_of(text.begin(), text.end(), is_digit); }

// The value of a run of digits, or none when it is empty, not all digits or too large.
std::optional<std::uint64_t> digits_value(std::string_view text) {
  if (text.empty() || !all_digits(text)) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool has_leading_zero(std::string_view digits) { return digits.size() > 1 && digits.front() == '0'; }

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t found = text.find(separator); found != std::string_view::npos; found = text.find(separator, start)) {
    parts.push_back(text.substr(start, found - start));
    start = found + 1;
  }
  parts.push_back(text.substr(start));
  return parts;
}

std::optional<std::uint64_t> core_number(std::string_view part) {
  if (has_leading_zero(part)) return std::nullopt;
  return digits_value(part);
}

bool is_pre_release_identifier(std::string_view identifier) {
  if (identifier.empty()) return false;
  if (!std::all_of(identifier.begin(), identifier.end(),
                   [](char c) { return is_digit(c) || is_letter(c) || c == '-'; }))
    return false;
  return !(all_digits(identifier) && has_leading_zero(identifier));
}

std::strong_ordering compare_identifiers(std::string_view a, std::string_view b) {
  const std::optional<std::uint64_t> a_number = digits_value(a);
  const std::optional<std::uint64_t> b_number = digits_value(b);
  if (a_number && b_number) return *a_number <=> *b_number;
  if (a_number) return std::strong_ordering::less;
  if (b_number) return std::strong_ordering::greater;
  return a.compare(b) <=> 0;  // bytes as unsigned char: ASCII order
}

}  // namespace

// Build metadata needs no rule of its own: "+" is neither a digit of the core nor a
// character of an identifier.
std::optional<Version> parse_version(std::string_view text) {
  const std::size_t dash = text.find('-');
  const std::vector<std::string_view> core = split(text.substr(0, dash), '.');
  if (core.size() != 3) return std::nullopt;
  Version version;
  std::uint64_t* const numbers[] = {&version.major, &version.minor, &version.patch};
  for (std::size_t i = 0; i < core.size(); ++i) {
    const std::optional<std::uint64_t> number = core_number(core[i]);
    if (!number) return std::nullopt;
    *numbers[i] = *number;
  }
  if (dash == std::string_view::npos) return version;
  for (std::string_view identifier : split(text.substr(dash + 1), '.')) {
    if (!is_pre_release_identifier(identifier)) return std::nullopt;
    version.pre.emplace_back(identifier);
  }
  return version;
}

std::strong_ordering compare_versions(const Version& a, const Version& b) {
  if (const auto order = a.major <=> b.major; order != 0) return order;
  if (const auto order = a.minor <=> b.minor; order != 0) return order;
  if (const auto order = a.patch <=> b.patch; order != 0) return order;
  // A release is above each of its pre-releases.
  if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  const std::size_t common = std::min(a.pre.size(), b.pre.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (const auto order = compare_identifiers(a.pre[i], b.pre[i]); order != 0) return order;
  }
  return a.pre.size() <=> b.pre.size();
}

bool is_newer_installed(std::string_view installed, std::string_view setup) {
  const std::optional<Version> installed_version = parse_version(installed);
  const std::optional<Version> setup_version = parse_version(setup);
  if (!installed_version || !setup_version) return false;
  return compare_versions(*installed_version, *setup_version) == std::strong_ordering::greater;
}

}  // namespace tessaro
