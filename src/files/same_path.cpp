#include "files/same_path.h"

#include <algorithm>
#include <span>
#include <vector>

#include "text/case_fold.h"
#include "text/native_path.h"
#include "text/wide_text.h"

namespace tessaro {
namespace {

// The canonical form's "\\?\" says only that the path is not to be parsed again.
constexpr std::u16string_view long_path_prefix = u"\\\\?\\";

std::vector<std::u16string_view> components(std::u16string_view path) {
  if (path.starts_with(long_path_prefix)) path.remove_prefix(long_path_prefix.size());
  std::vector<std::u16string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find_first_of(u"\\/", start), path.size());
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// The file system ignores letter case, so a name written in other letters is the same name.
bool same_component(std::u16string_view a, std::u16string_view b) { return equal_folded(a, b); }

NativePath canonical_or_planned(FileSystemApi& files, const NativePath& path) {
  if (auto canonical = files.final_path_name(to_wide(path))) return *canonical;
  const auto name = final_component(path);
  if (!name) return path;
  const auto folder = files.final_path_name(to_wide(parent_folder(path).value_or(u".")));
  return folder ? join_path(*folder, *name) : path;
}

}  // namespace

bool same_components(const NativePath& a, const NativePath& b) {
  return std::ranges::equal(components(a), components(b), same_component);
}

bool same_path(FileSystemApi& files, const NativePath& a, const NativePath& b) {
  const auto canonical_a = files.final_path_name(to_wide(a));
  const auto canonical_b = files.final_path_name(to_wide(b));
  const bool both = canonical_a && canonical_b;
  return same_components(both ? *canonical_a : a, both ? *canonical_b : b);
}

bool lies_within(const NativePath& path, const NativePath& folder) {
  const auto inner_parts = components(path);
  const auto outer_parts = components(folder);
  return inner_parts.size() >= outer_parts.size() &&
         std::ranges::equal(std::span(inner_parts).first(outer_parts.size()), outer_parts, same_component);
}

bool is_within(FileSystemApi& files, const NativePath& path, const NativePath& folder) {
  return lies_within(canonical_or_planned(files, path), canonical_or_planned(files, folder));
}

}  // namespace tessaro
