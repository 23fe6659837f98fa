#pragma once
// The registry calls of the setup, always under HKEY_CURRENT_USER.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "system/wide_string.h"
#include "system/win32_types.h"

namespace tessaro {

namespace registry_type {
inline constexpr std::uint32_t sz = 1;     // REG_SZ
inline constexpr std::uint32_t dword = 4;  // REG_DWORD
}  // namespace registry_type

inline constexpr std::uint32_t rrf_rt_reg_sz = 0x00000002u;  // RRF_RT_REG_SZ
inline constexpr std::uint32_t rrf_noexpand = 0x10000000u;   // RRF_NOEXPAND

class RegistryApi {
 public:
  virtual ~RegistryApi() = default;

  // RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, no class, REG_OPTION_NON_VOLATILE, KEY_WRITE, ...).
  [[nodiscard]] virtual Win32Result<RegistryKey> reg_create_key(const WideString& key) = 0;
  // RegSetValueExW(key, name, 0, type, data, data.size()).
  [[nodiscard]] virtual Win32Result<> reg_set_value(RegistryKey key, const WideString& name, std::uint32_t type,
                                                    std::span<const std::byte> data) = 0;
  // RegCloseKey.
  virtual void reg_close_key(RegistryKey key) = 0;
  // RegGetValueW(HKEY_CURRENT_USER, key, name, flags, no type, buffer, &size). With no buffer
  // it reports the size needed; size is in bytes, in and out.
  [[nodiscard]] virtual Win32Result<> reg_get_value(const WideString& key, const WideString& name, std::uint32_t flags,
                                                    std::optional<std::span<std::byte>> buffer,
                                                    std::uint32_t& size) = 0;
  // RegDeleteTreeW(HKEY_CURRENT_USER, key): the key with all its subkeys and values.
  [[nodiscard]] virtual Win32Result<> reg_delete_tree(const WideString& key) = 0;
};

// Passes every call on to another registry unchanged: a decorator derives from it and
// overrides only the calls it changes.
class ForwardingRegistry : public RegistryApi {
 public:
  explicit ForwardingRegistry(RegistryApi& inner) : inner_(inner) {}

  Win32Result<RegistryKey> reg_create_key(const WideString& key) override { return inner_.reg_create_key(key); }
  Win32Result<> reg_set_value(RegistryKey key, const WideString& name, std::uint32_t type,
                              std::span<const std::byte> data) override {
    return inner_.reg_set_value(key, name, type, data);
  }
  void reg_close_key(RegistryKey key) override { inner_.reg_close_key(key); }
  Win32Result<> reg_get_value(const WideString& key, const WideString& name, std::uint32_t flags,
                              std::optional<std::span<std::byte>> buffer, std::uint32_t& size) override {
    return inner_.reg_get_value(key, name, flags, buffer, size);
  }
  Win32Result<> reg_delete_tree(const WideString& key) override { return inner_.reg_delete_tree(key); }

 private:
  RegistryApi& inner_;
};

}  // namespace tessaro
