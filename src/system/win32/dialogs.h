#pragma once

#include "system/dialog_api.h"

namespace tessaro::win32 {

class Win32Dialogs final : public DialogApi {
 public:
  int message_box(const WideString& text, const WideString& caption, std::uint32_t style) override;
};

}  // namespace tessaro::win32
