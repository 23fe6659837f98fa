#pragma once
// The Ui of an interactive run: one message box per call, all with the same caption.

#include <cstdint>
#include <string>
#include <string_view>

#include "system/dialog_api.h"
#include "ui/ui.h"

namespace tessaro {

namespace dialog_style {
inline constexpr std::uint32_t confirm =
    message_box_style::ok_cancel | message_box_style::icon_question | message_box_style::set_foreground;
inline constexpr std::uint32_t info =
    message_box_style::ok | message_box_style::icon_information | message_box_style::set_foreground;
inline constexpr std::uint32_t error =
    message_box_style::ok | message_box_style::icon_error | message_box_style::set_foreground;
}  // namespace dialog_style

class DialogUi final : public Ui {
 public:
  DialogUi(DialogApi& dialogs, std::string caption) : dialogs_(dialogs), caption_(std::move(caption)) {}

  // Yes only when the user chose OK: Cancel, closing the box and a failed box are no.
  bool confirm(std::string_view text) override;
  void info(std::string_view text) override;
  void error(std::string_view text) override;

 private:
  int show(std::string_view text, std::uint32_t style);

  DialogApi& dialogs_;
  std::string caption_;
};

}  // namespace tessaro
