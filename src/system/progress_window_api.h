#pragma once
// The progress window of an interactive run: a caption, one line saying what happens, a
// progress bar and a Cancel button. It lives on a thread of its own with its own message
// loop, so that the work never waits for it: every call returns at once, and the calls that
// report are safe from any thread.

#include <cstdint>

#include "system/wide_string.h"

namespace tessaro {

struct ProgressWindowTexts {
  WideString caption;
  WideString line;
  WideString cancel;  // the button's label
};

class ProgressWindowApi {
 public:
  // The bar runs from 0 to this position.
  static constexpr std::uint32_t bar_range = 1000;

  virtual ~ProgressWindowApi() = default;

  // Makes the window, hidden, on a thread of its own; it shows itself once show_after
  // milliseconds have passed, unless it was closed before. False when the thread cannot be
  // started; then the other calls do nothing and no cancel ever comes.
  [[nodiscard]] virtual bool open(const ProgressWindowTexts& texts, std::uint32_t show_after_milliseconds) = 0;
  // Replaces the line that says what happens.
  virtual void set_line(const WideString& line) = 0;
  // Moves the bar to position (0 to bar_range).
  virtual void set_position(std::uint32_t position) = 0;
  // Greys out Cancel and the close box: from now on neither does anything.
  virtual void disable_cancel() = 0;
  // Whether Cancel was pressed, Escape typed or the window closed while Cancel was enabled.
  [[nodiscard]] virtual bool cancel_pressed() = 0;
  // Waits up to `milliseconds` for such a cancel (WaitForSingleObject on the event it sets):
  // whether one came, or had come before.
  [[nodiscard]] virtual bool wait_for_cancel(std::uint32_t milliseconds) = 0;
  // Whether the window has shown itself. Message boxes are owned by it from then on.
  [[nodiscard]] virtual bool on_screen() = 0;
  // Destroys the window and waits for its thread to end; nothing when it is not open.
  virtual void close() = 0;
};

}  // namespace tessaro
