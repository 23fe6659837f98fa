#include "text/wide_text.h"

#include <cstdint>

#include "text/utf8.h"

namespace tessaro {
namespace {

bool is_high_surrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

NativePath native_path(std::string_view utf8) {
  // A sequence of n bytes never gives more than n units (four give two), so the units fit in
  // as many as there are bytes; they are written in place and the rest is cut off.
  NativePath units(utf8.size(), u'\0');
  std::size_t length = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t cp = static_cast<unsigned char>(utf8[i]);
    if (is_ascii(cp)) {
      ++i;
    } else {
      cp = next_code_point_or_replacement(utf8, i);  // a byte that is not UTF-8 becomes U+FFFD
    }
    if (cp < 0x10000) {
      units[length++] = static_cast<char16_t>(cp);
    } else {
      units[length++] = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      units[length++] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
  }
  units.resize(length);
  return units;
}

WideString to_wide(std::string_view utf8) { return WideString(native_path(utf8)); }

WideString to_wide(const NativePath& path) { return WideString(path); }

std::string from_wide_lossy(std::u16string_view units) {
  std::string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t unit = units[i];
    if (is_high_surrogate(unit) && i + 1 < units.size() && is_low_surrogate(units[i + 1])) {
      append_utf8(out, 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (char32_t{units[i + 1]} - 0xDC00));
      ++i;
    } else if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
      append_utf8(out, replacement_character);
    } else {
      append_utf8(out, unit);
    }
  }
  return out;
}

bool is_valid_utf16(std::u16string_view units) {
  for (std::size_t i = 0; i < units.size(); ++i) {
    if (is_high_surrogate(units[i]) && i + 1 < units.size() && is_low_surrogate(units[i + 1])) {
      ++i;
    } else if (is_high_surrogate(units[i]) || is_low_surrogate(units[i])) {
      return false;
    }
  }
  return true;
}

std::optional<std::string> usable_path_text(const NativePath& path) {
  if (path.empty() || path.find(u'"') != NativePath::npos || !is_valid_utf16(path)) return std::nullopt;
  return from_wide_lossy(path);
}

}  // namespace tessaro
