#pragma once
// Copies between our UTF-16 strings and the wchar_t buffers of the Windows calls.
// (wchar_t and char16_t are distinct types; the units are copied, never cast.)

#include <cwchar>
#include <string>
#include <string_view>
#include <vector>

#include "system/wide_string.h"

namespace tessaro::win32 {

// The units of s with its terminator, as a wchar_t buffer for a call.
inline std::wstring to_wchar(const WideString& s) {
  const std::u16string_view units = s.view();
  return std::wstring(units.begin(), units.end());
}

inline std::u16string from_wchar(const wchar_t* units, std::size_t length) {
  return std::u16string(units, units + length);
}

inline std::u16string from_wchar(const wchar_t* units) { return from_wchar(units, std::wcslen(units)); }

}  // namespace tessaro::win32
