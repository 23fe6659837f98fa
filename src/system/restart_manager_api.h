#pragma once
// The Restart Manager calls (rstrtmgr.dll, loaded from the system folder only).

#include <array>
#include <cstdint>
#include <span>

#include "system/wide_string.h"
#include "system/win32_types.h"

namespace tessaro {

inline constexpr std::size_t rm_session_key_units = 33;  // CCH_RM_SESSION_KEY + 1
inline constexpr std::size_t rm_app_name_units = 256;    // CCH_RM_MAX_APP_NAME + 1

// The part of RM_PROCESS_INFO that the setup reads.
struct RmProcessInfo {
  std::array<char16_t, rm_app_name_units> app_name{};  // strAppName, NUL-terminated unless full
};

class RestartManagerApi {
 public:
  virtual ~RestartManagerApi() = default;

  // RmStartSession(&session, 0, key).
  virtual Win32Result<> rm_start_session(std::uint32_t& session,
                                         std::span<char16_t, rm_session_key_units> key) = 0;
  // RmRegisterResources(session, files.size(), files, 0, nullptr, 0, nullptr).
  virtual Win32Result<> rm_register_resources(std::uint32_t session, std::span<const WideString> files) = 0;
  // RmGetList(session, &needed, &count, apps or nullptr when empty, &reboot_reasons).
  // count holds the capacity on entry and the number of entries filled on return.
  virtual Win32Result<> rm_get_list(std::uint32_t session, std::uint32_t& needed, std::uint32_t& count,
                                    std::span<RmProcessInfo> apps, std::uint32_t& reboot_reasons) = 0;
  // RmShutdown(session, 0, nullptr); its result is ignored by the setup.
  virtual void rm_shutdown(std::uint32_t session) = 0;
  // RmEndSession(session); its result is ignored by the setup.
  virtual void rm_end_session(std::uint32_t session) = 0;
};

}  // namespace tessaro
