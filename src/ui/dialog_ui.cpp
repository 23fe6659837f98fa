#include "ui/dialog_ui.h"

#include "text/wide_text.h"

namespace tessaro {

int DialogUi::show(std::string_view text, std::uint32_t style) {
  return dialogs_.message_box(to_wide(text), to_wide(caption_), style);
}

bool DialogUi::confirm(std::string_view text) { return show(text, dialog_style::confirm) == idok; }

// An acknowledgement box has only OK; whatever it returns, there is nothing left to do.
void DialogUi::info(std::string_view text) { show(text, dialog_style::info); }

void DialogUi::error(std::string_view text) { show(text, dialog_style::error); }

}  // namespace tessaro
