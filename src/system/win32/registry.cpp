#include "system/win32/registry.h"

#include <windows.h>

#include "system/win32/wchar_buffer.h"

// The port's constants are passed to the calls as they stand.
static_assert(tessaro::registry_type::sz == REG_SZ && tessaro::registry_type::dword == REG_DWORD);
static_assert(tessaro::rrf_rt_reg_sz == RRF_RT_REG_SZ && tessaro::rrf_noexpand == RRF_NOEXPAND);

namespace tessaro::win32 {
namespace {

HKEY to_hkey(RegistryKey key) { return reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(key)); }

Win32Result<> result_of(LSTATUS status) {
  if (status != ERROR_SUCCESS) return std::unexpected(static_cast<Win32Code>(status));
  return {};
}

}  // namespace

Win32Result<RegistryKey> Win32Registry::reg_create_key(const WideString& key) {
  const std::wstring wide_key = to_wchar(key);
  HKEY opened = nullptr;
  const LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, wide_key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                         KEY_WRITE, nullptr, &opened, nullptr);
  if (status != ERROR_SUCCESS) return std::unexpected(static_cast<Win32Code>(status));
  return RegistryKey{reinterpret_cast<std::uintptr_t>(opened)};
}

Win32Result<> Win32Registry::reg_set_value(RegistryKey key, const WideString& name, std::uint32_t type,
                                           std::span<const std::byte> data) {
  const std::wstring wide_name = to_wchar(name);
  return result_of(RegSetValueExW(to_hkey(key), wide_name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                                  static_cast<DWORD>(data.size())));
}

void Win32Registry::reg_close_key(RegistryKey key) { RegCloseKey(to_hkey(key)); }

Win32Result<> Win32Registry::reg_get_value(const WideString& key, const WideString& name, std::uint32_t flags,
                                           std::optional<std::span<std::byte>> buffer, std::uint32_t& size) {
  const std::wstring wide_key = to_wchar(key);
  const std::wstring wide_name = to_wchar(name);
  DWORD bytes = size;
  void* data = buffer ? static_cast<void*>(buffer->data()) : nullptr;
  const LSTATUS status =
      RegGetValueW(HKEY_CURRENT_USER, wide_key.c_str(), wide_name.c_str(), flags, nullptr, data, &bytes);
  size = bytes;
  return result_of(status);
}

Win32Result<> Win32Registry::reg_delete_tree(const WideString& key) {
  const std::wstring wide_key = to_wchar(key);
  return result_of(RegDeleteTreeW(HKEY_CURRENT_USER, wide_key.c_str()));
}

}  // namespace tessaro::win32
