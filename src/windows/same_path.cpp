#include "windows/same_path.h"

#include <algorithm>
#include <vector>

#include "text/wide_text.h"

namespace tessaro {
namespace {

std::vector<std::u16string_view> components(std::u16string_view path) {
  std::vector<std::u16string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find_first_of(u"\\/", start), path.size());
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

char16_t ascii_lower(char16_t unit) { return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit + 32) : unit; }

// The file system ignores letter case, so a name written in other letters is the same name.
bool same_component(std::u16string_view a, std::u16string_view b) {
  return std::ranges::equal(a, b, [](char16_t x, char16_t y) { return ascii_lower(x) == ascii_lower(y); });
}

}  // namespace

bool same_path(FileSystemApi& files, const NativePath& a, const NativePath& b) {
  const auto canonical_a = files.final_path_name(to_wide(a));
  const auto canonical_b = files.final_path_name(to_wide(b));
  const bool both = canonical_a && canonical_b;
  return std::ranges::equal(components(both ? *canonical_a : a), components(both ? *canonical_b : b), same_component);
}

}  // namespace tessaro
