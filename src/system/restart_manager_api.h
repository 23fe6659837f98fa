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

// RM_UNIQUE_PROCESS: a process id with the process's start time, which tells a reused id apart.
struct RmUniqueProcess {
  std::uint32_t process_id = 0;
  std::uint64_t start_time = 0;  // the FILETIME as one number
  friend bool operator==(const RmUniqueProcess&, const RmUniqueProcess&) = default;
};

// RM_APP_TYPE
namespace rm_app_type {
inline constexpr std::uint32_t unknown = 0;
inline constexpr std::uint32_t main_window = 1;
inline constexpr std::uint32_t other_window = 2;
inline constexpr std::uint32_t service = 3;
inline constexpr std::uint32_t explorer = 4;
inline constexpr std::uint32_t console = 5;
inline constexpr std::uint32_t critical = 1000;
}  // namespace rm_app_type

// The part of RM_PROCESS_INFO that the setup reads.
struct RmProcessInfo {
  RmUniqueProcess process;                             // Process
  std::array<char16_t, rm_app_name_units> app_name{};  // strAppName, NUL-terminated unless full
  std::uint32_t app_type = rm_app_type::unknown;       // ApplicationType
};

class RestartManagerApi {
 public:
  virtual ~RestartManagerApi() = default;

  // RmStartSession(&session, 0, key).
  [[nodiscard]] virtual Win32Result<> rm_start_session(std::uint32_t& session,
                                                       std::span<char16_t, rm_session_key_units> key) = 0;
  // RmRegisterResources(session, files.size(), files, processes.size(), processes, 0, nullptr);
  // an empty list goes as a null array.
  [[nodiscard]] virtual Win32Result<> rm_register_resources(std::uint32_t session, std::span<const WideString> files,
                                                            std::span<const RmUniqueProcess> processes) = 0;
  // RmGetList(session, &needed, &count, apps or nullptr when empty, &reboot_reasons).
  // count holds the capacity on entry and the number of entries filled on return.
  [[nodiscard]] virtual Win32Result<> rm_get_list(std::uint32_t session, std::uint32_t& needed, std::uint32_t& count,
                                                  std::span<RmProcessInfo> apps, std::uint32_t& reboot_reasons) = 0;
  // RmShutdown(session, 0, nullptr); its result is ignored by the setup.
  virtual void rm_shutdown(std::uint32_t session) = 0;
  // RmEndSession(session); its result is ignored by the setup.
  virtual void rm_end_session(std::uint32_t session) = 0;
};

// Passes every call on to another Restart Manager unchanged: a decorator derives from it and
// overrides only the calls it changes.
class ForwardingRestartManager : public RestartManagerApi {
 public:
  explicit ForwardingRestartManager(RestartManagerApi& inner) : inner_(inner) {}

  Win32Result<> rm_start_session(std::uint32_t& session, std::span<char16_t, rm_session_key_units> key) override {
    return inner_.rm_start_session(session, key);
  }
  Win32Result<> rm_register_resources(std::uint32_t session, std::span<const WideString> files,
                                      std::span<const RmUniqueProcess> processes) override {
    return inner_.rm_register_resources(session, files, processes);
  }
  Win32Result<> rm_get_list(std::uint32_t session, std::uint32_t& needed, std::uint32_t& count,
                            std::span<RmProcessInfo> apps, std::uint32_t& reboot_reasons) override {
    return inner_.rm_get_list(session, needed, count, apps, reboot_reasons);
  }
  void rm_shutdown(std::uint32_t session) override { inner_.rm_shutdown(session); }
  void rm_end_session(std::uint32_t session) override { inner_.rm_end_session(session); }

 private:
  RestartManagerApi& inner_;
};

}  // namespace tessaro
