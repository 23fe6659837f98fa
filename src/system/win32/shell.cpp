#include "system/win32/shell.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <cwchar>
#include <string>

// The port's constants are passed to the calls as they stand.
static_assert(tessaro::kf_flag_create == KF_FLAG_CREATE && tessaro::kf_flag_dont_verify == KF_FLAG_DONT_VERIFY);
static_assert(tessaro::shcne_assocchanged == SHCNE_ASSOCCHANGED && tessaro::shcnf_idlist == SHCNF_IDLIST);

namespace tessaro::win32 {
namespace {

GUID to_guid(const Guid& id) {
  GUID guid{};
  guid.Data1 = id.data1;
  guid.Data2 = id.data2;
  guid.Data3 = id.data3;
  for (std::size_t i = 0; i < id.data4.size(); ++i) guid.Data4[i] = id.data4[i];
  return guid;
}

// The shell's string as units of our own, in memory that CoTaskMemFree releases. The
// units are copied because wchar_t and char16_t are distinct types; the shell's string is
// freed here. Without memory for the copy the call fails as the shell would.
HRESULT hand_over(const wchar_t* text, char16_t** path) {
  const std::size_t length = std::wcslen(text);
  auto* copy = static_cast<char16_t*>(CoTaskMemAlloc((length + 1) * sizeof(char16_t)));
  if (copy == nullptr) return E_OUTOFMEMORY;
  for (std::size_t i = 0; i <= length; ++i) copy[i] = static_cast<char16_t>(text[i]);
  *path = copy;
  return S_OK;
}

#ifdef TESSARO_WINE_KNOWN_FOLDER_FALLBACK
// What Windows gives for FOLDERID_UserProgramFiles by default: the local application
// data folder joined with "Programs".
HRESULT local_programs_folder(DWORD flags, PWSTR* path) {
  PWSTR local = nullptr;
  const HRESULT hr = SHGetKnownFolderPath(FOLDERID_LocalAppData, flags, nullptr, &local);
  if (FAILED(hr) || local == nullptr) {
    CoTaskMemFree(local);
    return FAILED(hr) ? hr : E_FAIL;
  }
  const std::wstring folder = std::wstring(local) + L"\\Programs";
  CoTaskMemFree(local);
  if ((flags & KF_FLAG_CREATE) != 0 && !CreateDirectoryW(folder.c_str(), nullptr) &&
      GetLastError() != ERROR_ALREADY_EXISTS) {
    return HRESULT_FROM_WIN32(GetLastError());
  }
  auto* copy = static_cast<PWSTR>(CoTaskMemAlloc((folder.size() + 1) * sizeof(wchar_t)));
  if (copy == nullptr) return E_OUTOFMEMORY;
  std::wmemcpy(copy, folder.c_str(), folder.size() + 1);
  *path = copy;
  return S_OK;
}
#endif

}  // namespace

HResult Win32Shell::sh_get_known_folder_path(const Guid& id, std::uint32_t flags, char16_t** path) {
  *path = nullptr;
  PWSTR shell_path = nullptr;
  HRESULT hr = SHGetKnownFolderPath(to_guid(id), flags, nullptr, &shell_path);
#ifdef TESSARO_WINE_KNOWN_FOLDER_FALLBACK
  if (hr == E_INVALIDARG && id == known_folder::user_program_files) {
    CoTaskMemFree(shell_path);
    shell_path = nullptr;
    hr = local_programs_folder(flags, &shell_path);
  }
#endif
  if (shell_path != nullptr) {
    const HRESULT copied = hand_over(shell_path, path);
    if (FAILED(copied)) hr = copied;
  }
  CoTaskMemFree(shell_path);
  return hr;
}

void Win32Shell::co_task_mem_free(void* memory) { CoTaskMemFree(memory); }

void Win32Shell::sh_change_notify(std::int32_t event, std::uint32_t flags) {
  SHChangeNotify(static_cast<LONG>(event), flags, nullptr, nullptr);
}

}  // namespace tessaro::win32
