#include "text/case_fold.h"

#include <algorithm>
#include <iterator>

#include "text/utf8.h"

namespace tessaro {
namespace {

struct CaseFold {
  char32_t code_point;
  char32_t folded;
};

#include "case_fold_table.inc"

static_assert(std::ranges::is_sorted(case_folds, {}, &CaseFold::code_point));

// What a byte of ill-formed UTF-8 compares as: above every code point, and distinct per byte.
constexpr char32_t ill_formed_byte_base = 0x110000;

// The loops below take an ASCII unit as it stands (only A-Z fold) and decode only the others.
constexpr char32_t fold_ascii(char32_t unit) { return unit >= U'A' && unit <= U'Z' ? unit - U'A' + U'a' : unit; }

constexpr char32_t unit_at(std::string_view text, std::size_t i) { return static_cast<unsigned char>(text[i]); }
constexpr char32_t unit_at(std::u16string_view text, std::size_t i) { return text[i]; }

// The folded code point of the sequence at text[i], advancing i past it; a byte that starts
// no well-formed sequence gives its own value above the code points.
char32_t next_folded(std::string_view text, std::size_t& i) {
  if (is_ascii(unit_at(text, i))) return fold_ascii(unit_at(text, i++));
  if (const auto cp = next_code_point(text, i)) return fold_code_point(*cp);
  return ill_formed_byte_base + static_cast<unsigned char>(text[i++]);
}

bool is_high_surrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

char32_t next_folded(std::u16string_view text, std::size_t& i) {
  const char16_t unit = text[i++];
  if (is_high_surrogate(unit) && i < text.size() && is_low_surrogate(text[i])) {
    const char32_t cp = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[i++] - 0xDC00);
    return fold_code_point(cp);
  }
  return fold_code_point(unit);  // an unpaired surrogate has no folding
}

template <class Text>
bool equal_folded_text(Text a, Text b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    const char32_t x = unit_at(a, i);
    const char32_t y = unit_at(b, j);
    if (is_ascii(x) && is_ascii(y)) {
      if (fold_ascii(x) != fold_ascii(y)) return false;
      ++i;
      ++j;
    } else if (next_folded(a, i) != next_folded(b, j)) {
      return false;
    }
  }
  return i == a.size() && j == b.size();
}

}  // namespace

char32_t fold_code_point(char32_t cp) {
  if (is_ascii(cp)) return fold_ascii(cp);
  const auto found = std::ranges::lower_bound(case_folds, cp, {}, &CaseFold::code_point);
  return found != std::end(case_folds) && found->code_point == cp ? found->folded : cp;
}

std::string fold_case(std::string_view utf8) {
  // The ASCII start of the text is folded in place; from the first other byte on it is decoded.
  std::string folded(utf8);
  std::size_t i = 0;
  for (; i < folded.size() && is_ascii(unit_at(folded, i)); ++i) {
    folded[i] = static_cast<char>(fold_ascii(unit_at(folded, i)));
  }
  folded.resize(i);
  while (i < utf8.size()) {
    const char32_t cp = next_folded(utf8, i);
    if (cp >= ill_formed_byte_base) {
      folded += static_cast<char>(cp - ill_formed_byte_base);
    } else {
      append_utf8(folded, cp);
    }
  }
  return folded;
}

bool equal_folded(std::string_view a, std::string_view b) { return equal_folded_text(a, b); }

bool equal_folded(std::u16string_view a, std::u16string_view b) { return equal_folded_text(a, b); }

}  // namespace tessaro
