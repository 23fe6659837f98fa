#pragma once
// Semantic versions without build metadata, ordered by their precedence.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre;  // the pre-release identifiers; empty for a release

  friend bool operator==(const Version&, const Version&) = default;
};

// The version that text spells, or none when it is not a version. Nothing is trimmed,
// and a "+" anywhere makes the text no version.
std::optional<Version> parse_version(std::string_view text);

// Precedence: the numbers, then a release above its pre-releases, then the identifiers
// from the left (numbers by value and below words, words byte by byte, the longer list
// above its prefix). A run of digits too large for 64 bits counts as a word.
std::strong_ordering compare_versions(const Version& a, const Version& b);

// True only when both texts are versions and installed is above setup.
bool is_newer_installed(std::string_view installed, std::string_view setup);

}  // namespace tessaro
