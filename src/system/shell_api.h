#pragma once
// Known folders and shell notifications.

#include <cstdint>

#include "system/guid.h"
#include "system/win32_types.h"

namespace tessaro {

namespace known_folder {
// FOLDERID_UserProgramFiles {5CD7AEE2-2219-4A67-B85D-6C9CE15660CB}
inline constexpr Guid user_program_files{0x5CD7AEE2, 0x2219, 0x4A67, {0xB8, 0x5D, 0x6C, 0x9C, 0xE1, 0x56, 0x60, 0xCB}};
// FOLDERID_Programs {A77F5D77-2E2B-44C3-A6A2-ABA601054A51}
inline constexpr Guid programs{0xA77F5D77, 0x2E2B, 0x44C3, {0xA6, 0xA2, 0xAB, 0xA6, 0x01, 0x05, 0x4A, 0x51}};
}  // namespace known_folder

inline constexpr std::uint32_t kf_flag_create = 0x00008000u;       // KF_FLAG_CREATE
inline constexpr std::uint32_t kf_flag_dont_verify = 0x00004000u;  // KF_FLAG_DONT_VERIFY
inline constexpr std::int32_t shcne_assocchanged = 0x08000000;     // SHCNE_ASSOCCHANGED
inline constexpr std::uint32_t shcnf_idlist = 0x0000u;             // SHCNF_IDLIST

class ShellApi {
 public:
  virtual ~ShellApi() = default;

  // SHGetKnownFolderPath(id, flags, no token, &path). The string is the shell's, NUL-terminated,
  // and must go back through co_task_mem_free; it may be null even on success.
  [[nodiscard]] virtual HResult sh_get_known_folder_path(const Guid& id, std::uint32_t flags, char16_t** path) = 0;
  // CoTaskMemFree; null is allowed.
  virtual void co_task_mem_free(void* memory) = 0;
  // SHChangeNotify(event, flags, nullptr, nullptr).
  virtual void sh_change_notify(std::int32_t event, std::uint32_t flags) = 0;
};

// Passes every call on to another shell unchanged: a decorator derives from it and overrides
// only the calls it changes.
class ForwardingShell : public ShellApi {
 public:
  explicit ForwardingShell(ShellApi& inner) : inner_(inner) {}

  HResult sh_get_known_folder_path(const Guid& id, std::uint32_t flags, char16_t** path) override {
    return inner_.sh_get_known_folder_path(id, flags, path);
  }
  void co_task_mem_free(void* memory) override { inner_.co_task_mem_free(memory); }
  void sh_change_notify(std::int32_t event, std::uint32_t flags) override { inner_.sh_change_notify(event, flags); }

 private:
  ShellApi& inner_;
};

}  // namespace tessaro
