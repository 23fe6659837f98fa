#pragma once
// Decoding and encoding UTF-8.

#include <optional>
#include <string>
#include <string_view>

namespace tessaro {

// An ASCII unit is its own code point in UTF-8 and in UTF-16: most names are ASCII, and the
// loops over text take such a unit as it stands instead of decoding it.
constexpr bool is_ascii(char32_t unit) { return unit < 0x80; }

// What text that cannot be decoded becomes.
inline constexpr char32_t replacement_character = U'\uFFFD';

// The code point of the well-formed UTF-8 sequence at text[i], advancing i past it; none,
// with i unchanged, for an ill-formed one (overlong forms, surrogates and values above
// U+10FFFF included).
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& i);

// The code point at text[i] like next_code_point, but a byte that starts no well-formed
// sequence is read alone as U+FFFD; i always advances.
char32_t next_code_point_or_replacement(std::string_view text, std::size_t& i);

bool is_valid_utf8(std::string_view text);

// Appends the UTF-8 form of the code point cp (at most U+10FFFF).
void append_utf8(std::string& out, char32_t cp);

}  // namespace tessaro
