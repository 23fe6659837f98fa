#pragma once

#include <memory>

#include "system/progress_window_api.h"

namespace tessaro::win32 {

// The progress window on a thread of its own, with its own message loop. The work talks to it
// through atomics and posted messages only, so no call waits for the window but close, which
// waits for its thread to end.
class Win32ProgressWindow final : public ProgressWindowApi {
 public:
  Win32ProgressWindow();
  Win32ProgressWindow(const Win32ProgressWindow&) = delete;
  Win32ProgressWindow& operator=(const Win32ProgressWindow&) = delete;
  ~Win32ProgressWindow() override;

  bool open(const ProgressWindowTexts& texts, std::uint32_t show_after_milliseconds) override;
  void set_line(const WideString& line) override;
  void set_position(std::uint32_t position) override;
  void disable_cancel() override;
  bool cancel_pressed() override;
  bool wait_for_cancel(std::uint32_t milliseconds) override;
  bool on_screen() override;
  void close() override;

  // The owner of a message box (an HWND): the window while it is on screen, else none.
  void* message_owner() const;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace tessaro::win32
