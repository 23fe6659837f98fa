#pragma once

#include "system/registry_api.h"

namespace tessaro::win32 {

// The registry calls under HKEY_CURRENT_USER, forwarded as they are.
class Win32Registry final : public RegistryApi {
 public:
  Win32Result<RegistryKey> reg_create_key(const WideString& key) override;
  Win32Result<> reg_set_value(RegistryKey key, const WideString& name, std::uint32_t type,
                              std::span<const std::byte> data) override;
  void reg_close_key(RegistryKey key) override;
  Win32Result<> reg_get_value(const WideString& key, const WideString& name, std::uint32_t flags,
                              std::optional<std::span<std::byte>> buffer, std::uint32_t& size) override;
  Win32Result<> reg_delete_tree(const WideString& key) override;
};

}  // namespace tessaro::win32
