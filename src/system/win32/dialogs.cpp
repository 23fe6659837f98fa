#include "system/win32/dialogs.h"

#include <windows.h>

#include "system/win32/wchar_buffer.h"

// The port's constants are passed to the call as they stand.
static_assert(tessaro::message_box_style::ok == MB_OK && tessaro::message_box_style::ok_cancel == MB_OKCANCEL &&
              tessaro::message_box_style::icon_error == MB_ICONERROR &&
              tessaro::message_box_style::icon_question == MB_ICONQUESTION &&
              tessaro::message_box_style::icon_information == MB_ICONINFORMATION &&
              tessaro::message_box_style::set_foreground == MB_SETFOREGROUND);
static_assert(tessaro::idok == IDOK && tessaro::idcancel == IDCANCEL);

namespace tessaro::win32 {

int Win32Dialogs::message_box(const WideString& text, const WideString& caption, std::uint32_t style) {
  const std::wstring wide_text = to_wchar(text);
  const std::wstring wide_caption = to_wchar(caption);
  const auto owner = static_cast<HWND>(progress_window_ ? progress_window_->message_owner() : nullptr);
  return MessageBoxW(owner, wide_text.c_str(), wide_caption.c_str(), style);
}

}  // namespace tessaro::win32
