#include "fuzz_checks.h"

#include <algorithm>
#include <array>
#include <string>

#include "text/utf8.h"

namespace tessaro::fuzz {
namespace {

std::string ascii_upper(std::string_view text) {
  std::string upper(text);
  std::ranges::transform(upper, upper.begin(), [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; });
  return upper;
}

bool is_device_name(std::string_view name) {
  std::string_view stem = name.substr(0, name.find('.'));
  while (stem.ends_with(' ')) stem.remove_suffix(1);
  const std::string upper = ascii_upper(stem);
  constexpr std::array<std::string_view, 6> devices{"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  if (std::ranges::find(devices, upper) != devices.end()) return true;
  if (!upper.starts_with("COM") && !upper.starts_with("LPT")) return false;
  const std::string_view digit = std::string_view(upper).substr(3);
  constexpr std::array<std::string_view, 13> digits{"0", "1", "2", "3",        "4",        "5",       "6",
                                                    "7", "8", "9", "\xC2\xB9", "\xC2\xB2", "\xC2\xB3"};
  return std::ranges::find(digits, digit) != digits.end();
}

// Whether test holds for one of the "/"-separated components of path.
template <class Test>
bool any_component(std::string_view path, Test test) {
  for (std::size_t start = 0;;) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    if (test(path.substr(start, end - start))) return true;
    if (end == path.size()) return false;
    start = end + 1;
  }
}

}  // namespace

bool stays_inside(std::string_view name) {
  if (!is_valid_utf8(name) || name.empty() || name == "." || name == "..") return false;
  if (name.ends_with('.') || name.ends_with(' ')) return false;
  const bool separator_or_control = std::ranges::any_of(
      name, [](char c) { return c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20; });
  return !separator_or_control && !is_device_name(name);
}

bool path_stays_inside(std::string_view path) {
  return !any_component(path, [](std::string_view name) { return !stays_inside(name); });
}

bool names_a_device(std::string_view path) { return any_component(path, is_device_name); }

}  // namespace tessaro::fuzz
