#include "text/unicode_lower.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <ranges>
#include <span>
#include <vector>

#include "text/utf8.h"

namespace tessaro {
namespace {

struct LowerMapping {
  char32_t code_point;
  std::uint8_t length;
  std::array<char32_t, 3> lower;
};

struct CodePointRange {
  char32_t first;
  char32_t last;
};

#include "unicode_lower_table.inc"

static_assert(std::ranges::is_sorted(lower_mappings, {}, &LowerMapping::code_point));
static_assert(std::ranges::is_sorted(cased_ranges, {}, &CodePointRange::first));
static_assert(std::ranges::is_sorted(case_ignorable_ranges, {}, &CodePointRange::first));

constexpr char32_t capital_sigma = U'\u03A3';
constexpr char32_t final_sigma = U'\u03C2';

bool is_in(std::span<const CodePointRange> ranges, char32_t cp) {
  const auto after = std::ranges::upper_bound(ranges, cp, {}, &CodePointRange::first);
  return after != ranges.begin() && cp <= std::prev(after)->last;
}

bool is_cased(char32_t cp) { return is_in(cased_ranges, cp); }
bool is_case_ignorable(char32_t cp) { return is_in(case_ignorable_ranges, cp); }

// Whether the code points, read in their order, start with a cased letter after nothing but
// case-ignorable ones. A code point that is both counts as the cased letter.
template <class CodePoints>
bool cased_after_ignorables(const CodePoints& code_points) {
  for (const char32_t cp : code_points) {
    if (is_cased(cp)) return true;
    if (!is_case_ignorable(cp)) return false;
  }
  return false;
}

// The context rule of full lower-casing: a capital sigma that ends a word (a cased letter
// before it, none after it, case-ignorable characters aside) becomes the final sigma.
bool ends_a_word(std::span<const char32_t> before, std::span<const char32_t> after) {
  return cased_after_ignorables(std::views::reverse(before)) && !cased_after_ignorables(after);
}

void append_lower(std::string& out, char32_t cp) {
  const auto found = std::ranges::lower_bound(lower_mappings, cp, {}, &LowerMapping::code_point);
  if (found == std::end(lower_mappings) || found->code_point != cp) {
    append_utf8(out, cp);
    return;
  }
  for (std::size_t i = 0; i < found->length; ++i) append_utf8(out, found->lower[i]);
}

// ASCII lowers to ASCII one letter at a time, and no context rule applies to it.
std::string to_lower_ascii(std::string_view ascii) {
  std::string lowered(ascii);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered;
}

bool is_all_ascii(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return is_ascii(static_cast<unsigned char>(c)); });
}

}  // namespace

std::string to_lower_full(std::string_view utf8) {
  if (is_all_ascii(utf8)) return to_lower_ascii(utf8);
  std::vector<char32_t> code_points;
  code_points.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) code_points.push_back(next_code_point_or_replacement(utf8, i));

  const std::span<const char32_t> text(code_points);
  std::string lowered;
  lowered.reserve(utf8.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == capital_sigma && ends_a_word(text.first(i), text.subspan(i + 1))) {
      append_utf8(lowered, final_sigma);
    } else {
      append_lower(lowered, text[i]);
    }
  }
  return lowered;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) { return to_lower_full(a) == to_lower_full(b); }

}  // namespace tessaro
