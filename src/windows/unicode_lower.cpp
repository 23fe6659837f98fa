#include "windows/unicode_lower.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

#include "windows/utf8.h"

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

void append_lower(std::string& out, char32_t cp) {
  const auto found = std::ranges::lower_bound(lower_mappings, cp, {}, &LowerMapping::code_point);
  if (found == std::end(lower_mappings) || found->code_point != cp) {
    append_utf8(out, cp);
    return;
  }
  for (std::size_t i = 0; i < found->length; ++i) append_utf8(out, found->lower[i]);
}

}  // namespace

std::string to_lower_full(std::string_view utf8) {
  std::string lowered;
  lowered.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) append_lower(lowered, next_code_point_or_replacement(utf8, i));
  return lowered;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) { return to_lower_full(a) == to_lower_full(b); }

}  // namespace tessaro
