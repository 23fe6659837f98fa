#include "windows/unicode_lower.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

#include "windows/wide_text.h"

namespace tessaro {
namespace {

struct LowerMapping {
  char32_t code_point;
  std::uint8_t length;
  std::array<char32_t, 3> lower;
};

constexpr LowerMapping lower_mappings[] = {
#include "unicode_lower_table.inc"
};

static_assert(std::ranges::is_sorted(lower_mappings, {}, &LowerMapping::code_point));

bool is_high_surrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void append_code_point(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

void append_lower(std::u16string& out, char32_t cp) {
  const auto found = std::ranges::lower_bound(lower_mappings, cp, {}, &LowerMapping::code_point);
  if (found == std::end(lower_mappings) || found->code_point != cp) {
    append_code_point(out, cp);
    return;
  }
  for (std::size_t i = 0; i < found->length; ++i) append_code_point(out, found->lower[i]);
}

}  // namespace

std::string to_lower_full(std::string_view utf8) {
  // Walk the code points through the UTF-16 form the conversions already give (decoding
  // UTF-8 never yields an unpaired surrogate).
  const NativePath units = native_path(utf8);
  std::u16string lowered;
  lowered.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    if (is_high_surrogate(units[i]) && i + 1 < units.size() && is_low_surrogate(units[i + 1])) {
      append_lower(lowered, 0x10000 + ((char32_t{units[i]} - 0xD800) << 10) + (char32_t{units[i + 1]} - 0xDC00));
      ++i;
    } else {
      append_lower(lowered, units[i]);
    }
  }
  return from_wide_lossy(lowered);
}

bool equal_ignoring_case(std::string_view a, std::string_view b) { return to_lower_full(a) == to_lower_full(b); }

}  // namespace tessaro
