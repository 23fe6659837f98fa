#pragma once
// Text across the boundary of the Windows calls: UTF-8 inside, UTF-16 at the calls.

#include <optional>
#include <string>
#include <string_view>

#include "system/wide_string.h"

namespace tessaro {

// UTF-8 text (or a native path) as the NUL-terminated UTF-16 of a Windows call.
WideString to_wide(std::string_view utf8);
WideString to_wide(const NativePath& path);

// UTF-16 units as UTF-8; every unpaired surrogate becomes U+FFFD.
std::string from_wide_lossy(std::u16string_view units);

// Whether the units hold no unpaired surrogate, so that they convert to UTF-8 without loss.
bool is_valid_utf16(std::u16string_view units);

// UTF-8 text as a native path (the units of to_wide, without the terminator).
NativePath native_path(std::string_view utf8);

// The path as UTF-8 when it converts without loss, is not empty and holds no double quote.
std::optional<std::string> usable_path_text(const NativePath& path);

}  // namespace tessaro
