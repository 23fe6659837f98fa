#pragma once

#include "system/com_api.h"

namespace tessaro::win32 {

// CoInitializeEx, CoUninitialize and the shell link of shell32 with its property store
// and persist file, each wrapped so that release() releases the real interface.
class Win32Com final : public ComApi {
 public:
  HResult co_initialize_ex(std::uint32_t flags) override;
  void co_uninitialize() override;
  HResult co_create_shell_link(ShellLinkObject** link) override;
};

}  // namespace tessaro::win32
