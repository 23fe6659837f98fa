#pragma once

#include "system/shell_api.h"

namespace tessaro::win32 {

// Known folders and change notifications, forwarded to the shell.
//
// Built with TESSARO_WINE_KNOWN_FOLDER_FALLBACK (the test-only variant of the adapter),
// a FOLDERID_UserProgramFiles request that fails with E_INVALIDARG, as it does under
// Wine, is answered as Windows answers it by default: FOLDERID_LocalAppData joined with
// "Programs", created when KF_FLAG_CREATE asks for it.
class Win32Shell final : public ShellApi {
 public:
  HResult sh_get_known_folder_path(const Guid& id, std::uint32_t flags, char16_t** path) override;
  void co_task_mem_free(void* memory) override;
  void sh_change_notify(std::int32_t event, std::uint32_t flags) override;
};

}  // namespace tessaro::win32
