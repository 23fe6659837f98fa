#pragma once

#include "system/dialog_api.h"
#include "system/win32/progress_window.h"

namespace tessaro::win32 {

class Win32Dialogs final : public DialogApi {
 public:
  // Boxes are owned by `progress_window` while it is on screen; by no window without one.
  explicit Win32Dialogs(const Win32ProgressWindow* progress_window = nullptr) : progress_window_(progress_window) {}

  int message_box(const WideString& text, const WideString& caption, std::uint32_t style) override;

 private:
  const Win32ProgressWindow* progress_window_;
};

}  // namespace tessaro::win32
