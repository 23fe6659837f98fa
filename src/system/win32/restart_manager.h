#pragma once

#include <memory>

#include "system/restart_manager_api.h"

namespace tessaro::win32 {

// The Restart Manager of rstrtmgr.dll. The library is not imported: it is loaded on the
// first call, from the system folder only (never from the folder the setup runs from),
// and kept for the life of the object. When it cannot be loaded, or lacks a function,
// every call that reports an error reports that one.
class Win32RestartManager final : public RestartManagerApi {
 public:
  Win32RestartManager();
  Win32RestartManager(const Win32RestartManager&) = delete;
  Win32RestartManager& operator=(const Win32RestartManager&) = delete;
  ~Win32RestartManager() override;

  Win32Result<> rm_start_session(std::uint32_t& session, std::span<char16_t, rm_session_key_units> key) override;
  Win32Result<> rm_register_resources(std::uint32_t session, std::span<const WideString> files,
                                      std::span<const RmUniqueProcess> processes) override;
  Win32Result<> rm_get_list(std::uint32_t session, std::uint32_t& needed, std::uint32_t& count,
                            std::span<RmProcessInfo> apps, std::uint32_t& reboot_reasons) override;
  void rm_shutdown(std::uint32_t session) override;
  void rm_end_session(std::uint32_t session) override;

 private:
  struct Functions;
  // The functions, or the error of loading them.
  Win32Result<const Functions*> functions();

  void* module_ = nullptr;
  std::unique_ptr<const Functions> loaded_;
  Win32Code load_error_ = 0;
  bool tried_ = false;
};

}  // namespace tessaro::win32
