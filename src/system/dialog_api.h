#pragma once
// Message boxes.

#include <cstdint>

#include "system/wide_string.h"

namespace tessaro {

namespace message_box_style {
inline constexpr std::uint32_t ok = 0x0;
inline constexpr std::uint32_t ok_cancel = 0x1;
inline constexpr std::uint32_t icon_error = 0x10;
inline constexpr std::uint32_t icon_question = 0x20;
inline constexpr std::uint32_t icon_information = 0x40;
inline constexpr std::uint32_t set_foreground = 0x00010000u;
}  // namespace message_box_style

inline constexpr int idok = 1;
inline constexpr int idcancel = 2;

class DialogApi {
 public:
  virtual ~DialogApi() = default;

  // MessageBoxW(owner, text, caption, style): the button chosen, or 0 on failure. The owner is
  // the progress window while it is on screen (ProgressWindowApi::on_screen), else none.
  [[nodiscard]] virtual int message_box(const WideString& text, const WideString& caption, std::uint32_t style) = 0;
};

}  // namespace tessaro
