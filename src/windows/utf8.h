#pragma once
// Decoding UTF-8.

#include <optional>
#include <string_view>

namespace tessaro {

// The code point of the well-formed UTF-8 sequence at text[i], advancing i past it; none,
// with i unchanged, for an ill-formed one (overlong forms, surrogates and values above
// U+10FFFF included).
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& i);

bool is_valid_utf8(std::string_view text);

}  // namespace tessaro
