#pragma once
// Lower-casing by the full Unicode mapping, the same on every machine: the table comes from
// the Unicode Character Database at build time, not from the system's locale.

#include <string>
#include <string_view>

namespace tessaro {

// Every code point replaced by its full lower-case mapping, which may be longer than one
// code point ("İ" becomes "i" followed by U+0307), with the one context rule that holds in
// every language: a capital sigma that ends a word becomes "ς" ("ΟΔΥΣΣΕΥΣ" is
// "οδυσσευς"). A byte that does not belong to valid UTF-8 becomes U+FFFD, as in to_wide.
std::string to_lower_full(std::string_view utf8);

// Whether both texts are equal after to_lower_full.
bool equal_ignoring_case(std::string_view a, std::string_view b);

}  // namespace tessaro
