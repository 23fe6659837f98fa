#pragma once
// Building and taking apart Windows paths.

#include <optional>
#include <string_view>

#include "system/wide_string.h"

namespace tessaro {

// folder + "\" + name; no separator is added when folder already ends with one. A name in
// UTF-8 may be a relative path in "/" form, which is joined in the Windows form.
NativePath join_path(const NativePath& folder, std::string_view name_utf8);
NativePath join_path(const NativePath& folder, const NativePath& name);
// A relative path in UTF-8 "/" form, in the Windows form.
NativePath native_relative_path(std::string_view name_utf8);

// The path without its last component; none when it has no parent.
std::optional<NativePath> parent_folder(const NativePath& path);
// The last component; none when the path ends in a separator or is empty.
std::optional<NativePath> final_component(const NativePath& path);

}  // namespace tessaro
