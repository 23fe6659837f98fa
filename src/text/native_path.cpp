#include "text/native_path.h"

#include <algorithm>

#include "text/wide_text.h"

namespace tessaro {
namespace {

bool is_separator(char16_t unit) { return unit == u'\\' || unit == u'/'; }

}  // namespace

NativePath join_path(const NativePath& folder, const NativePath& name) {
  const bool separated = !folder.empty() && !is_separator(folder.back());
  NativePath joined;
  joined.reserve(folder.size() + (separated ? 1 : 0) + name.size());
  joined += folder;
  if (separated) joined.push_back(u'\\');
  joined += name;
  return joined;
}

NativePath native_relative_path(std::string_view name_utf8) {
  NativePath name = native_path(name_utf8);
  std::ranges::replace(name, u'/', u'\\');
  return name;
}

NativePath join_path(const NativePath& folder, std::string_view name_utf8) {
  return join_path(folder, native_relative_path(name_utf8));
}

std::optional<NativePath> parent_folder(const NativePath& path) {
  const auto last = path.find_last_of(u"\\/");
  if (last == NativePath::npos) return std::nullopt;
  // Keep the separator of a root ("C:\" or "\").
  const bool is_root = last == 0 || (last == 2 && path[1] == u':');
  return path.substr(0, is_root ? last + 1 : last);
}

std::optional<NativePath> final_component(const NativePath& path) {
  const auto last = path.find_last_of(u"\\/");
  NativePath name = last == NativePath::npos ? path : path.substr(last + 1);
  if (name.empty()) return std::nullopt;
  return name;
}

}  // namespace tessaro
