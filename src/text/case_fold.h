#pragma once
// Letter case as the file system ignores it in names: each code point is replaced by its
// simple case folding from the Unicode Character Database (one code point for one), and
// nothing else is normalised, so "Ä.txt" and "ä.txt" are one name while "é" and "e" followed
// by U+0301 stay two. The table is generated at build time, not taken from the locale.

#include <string>
#include <string_view>

namespace tessaro {

// The simple case folding of one code point; itself when it has none.
char32_t fold_code_point(char32_t cp);

// The UTF-8 text with every code point folded. A byte that starts no well-formed sequence
// stays as it is, so two texts that differ there stay different.
std::string fold_case(std::string_view utf8);

// Whether two names are one name to the file system: equal once folded.
bool equal_folded(std::string_view a, std::string_view b);
// The same for native text: a surrogate pair is folded as the code point it encodes, an
// unpaired surrogate stays itself.
bool equal_folded(std::u16string_view a, std::u16string_view b);

}  // namespace tessaro
