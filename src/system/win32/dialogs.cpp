#include "system/win32/dialogs.h"

#include <windows.h>

#include "system/win32/wchar_buffer.h"

namespace tessaro::win32 {

int Win32Dialogs::message_box(const WideString& text, const WideString& caption, std::uint32_t style) {
  const std::wstring wide_text = to_wchar(text);
  const std::wstring wide_caption = to_wchar(caption);
  return MessageBoxW(nullptr, wide_text.c_str(), wide_caption.c_str(), style);
}

}  // namespace tessaro::win32
