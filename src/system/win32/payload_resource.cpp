#include "system/win32/payload_resource.h"

#include <windows.h>

namespace tessaro::win32 {

std::span<const std::byte> embedded_payload() {
  HRSRC resource = FindResourceW(nullptr, L"TESSARO_PAYLOAD", RT_RCDATA);
  if (resource == nullptr) return {};
  HGLOBAL loaded = LoadResource(nullptr, resource);
  if (loaded == nullptr) return {};
  const void* bytes = LockResource(loaded);
  const DWORD size = SizeofResource(nullptr, resource);
  if (bytes == nullptr || size == 0) return {};
  return {static_cast<const std::byte*>(bytes), size};
}

}  // namespace tessaro::win32
