#include "system/win32/restart_manager.h"

#include <windows.h>
#include <restartmanager.h>

#include <algorithm>
#include <string>
#include <vector>

#include "system/win32/wchar_buffer.h"

namespace tessaro::win32 {
namespace {

using StartSession = DWORD(WINAPI*)(DWORD*, DWORD, WCHAR[]);
using RegisterResources = DWORD(WINAPI*)(DWORD, UINT, LPCWSTR[], UINT, RM_UNIQUE_PROCESS[], UINT, LPCWSTR[]);
using GetList = DWORD(WINAPI*)(DWORD, UINT*, UINT*, RM_PROCESS_INFO[], LPDWORD);
using Shutdown = DWORD(WINAPI*)(DWORD, ULONG, RM_WRITE_STATUS_CALLBACK);
using EndSession = DWORD(WINAPI*)(DWORD);

static_assert(CCH_RM_SESSION_KEY + 1 == rm_session_key_units);
static_assert(CCH_RM_MAX_APP_NAME + 1 == rm_app_name_units);
static_assert(win32_error::more_data == ERROR_MORE_DATA);

template <class Function>
Function lookup(HMODULE module, const char* name) {
  // GetProcAddress hands out a generic function pointer; the cast names its real type.
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

static_assert(rm_app_type::unknown == RmUnknownApp && rm_app_type::main_window == RmMainWindow &&
              rm_app_type::other_window == RmOtherWindow && rm_app_type::service == RmService &&
              rm_app_type::explorer == RmExplorer && rm_app_type::console == RmConsole &&
              rm_app_type::critical == RmCritical);

RM_UNIQUE_PROCESS to_native(const RmUniqueProcess& process) {
  RM_UNIQUE_PROCESS native{};
  native.dwProcessId = process.process_id;
  native.ProcessStartTime.dwLowDateTime = static_cast<DWORD>(process.start_time & 0xFFFFFFFFu);
  native.ProcessStartTime.dwHighDateTime = static_cast<DWORD>(process.start_time >> 32);
  return native;
}

RmUniqueProcess from_native(const RM_UNIQUE_PROCESS& native) {
  const std::uint64_t start =
      (std::uint64_t{native.ProcessStartTime.dwHighDateTime} << 32) | native.ProcessStartTime.dwLowDateTime;
  return RmUniqueProcess{native.dwProcessId, start};
}

Win32Result<> result_of(DWORD code) {
  if (code != ERROR_SUCCESS) return std::unexpected(static_cast<Win32Code>(code));
  return {};
}

}  // namespace

struct Win32RestartManager::Functions {
  StartSession start_session;
  RegisterResources register_resources;
  GetList get_list;
  Shutdown shutdown;
  EndSession end_session;
};

Win32RestartManager::Win32RestartManager() = default;

Win32RestartManager::~Win32RestartManager() {
  if (module_) FreeLibrary(static_cast<HMODULE>(module_));
}

Win32Result<const Win32RestartManager::Functions*> Win32RestartManager::functions() {
  if (!tried_) {
    tried_ = true;
    HMODULE module = LoadLibraryExW(L"rstrtmgr.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module) {
      load_error_ = GetLastError();
    } else {
      module_ = module;
      Functions found{lookup<StartSession>(module, "RmStartSession"),
                      lookup<RegisterResources>(module, "RmRegisterResources"), lookup<GetList>(module, "RmGetList"),
                      lookup<Shutdown>(module, "RmShutdown"), lookup<EndSession>(module, "RmEndSession")};
      if (found.start_session && found.register_resources && found.get_list && found.shutdown && found.end_session) {
        loaded_ = std::make_unique<const Functions>(found);
      } else {
        load_error_ = ERROR_PROC_NOT_FOUND;
      }
    }
  }
  if (!loaded_) return std::unexpected(load_error_);
  return loaded_.get();
}

Win32Result<> Win32RestartManager::rm_start_session(std::uint32_t& session,
                                                    std::span<char16_t, rm_session_key_units> key) {
  auto rm = functions();
  if (!rm) return std::unexpected(rm.error());
  WCHAR native_key[CCH_RM_SESSION_KEY + 1];
  std::copy(key.begin(), key.end(), native_key);
  DWORD handle = 0;
  const DWORD code = (*rm)->start_session(&handle, 0, native_key);
  std::copy(std::begin(native_key), std::end(native_key), key.begin());
  session = handle;
  return result_of(code);
}

Win32Result<> Win32RestartManager::rm_register_resources(std::uint32_t session, std::span<const WideString> files,
                                                         std::span<const RmUniqueProcess> processes) {
  auto rm = functions();
  if (!rm) return std::unexpected(rm.error());
  std::vector<std::wstring> names;
  names.reserve(files.size());
  for (const WideString& file : files) names.push_back(to_wchar(file));
  std::vector<LPCWSTR> pointers;
  pointers.reserve(names.size());
  for (const std::wstring& name : names) pointers.push_back(name.c_str());
  std::vector<RM_UNIQUE_PROCESS> native_processes;
  native_processes.reserve(processes.size());
  for (const RmUniqueProcess& process : processes) native_processes.push_back(to_native(process));
  return result_of((*rm)->register_resources(session, static_cast<UINT>(pointers.size()),
                                             pointers.empty() ? nullptr : pointers.data(),
                                             static_cast<UINT>(native_processes.size()),
                                             native_processes.empty() ? nullptr : native_processes.data(), 0, nullptr));
}

Win32Result<> Win32RestartManager::rm_get_list(std::uint32_t session, std::uint32_t& needed, std::uint32_t& count,
                                               std::span<RmProcessInfo> apps, std::uint32_t& reboot_reasons) {
  auto rm = functions();
  if (!rm) return std::unexpected(rm.error());
  std::vector<RM_PROCESS_INFO> entries(apps.size());
  UINT native_needed = needed;
  UINT native_count = count;
  DWORD reasons = reboot_reasons;
  const DWORD code =
      (*rm)->get_list(session, &native_needed, &native_count, entries.empty() ? nullptr : entries.data(), &reasons);
  needed = native_needed;
  count = native_count;
  reboot_reasons = reasons;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    apps[i].process = from_native(entries[i].Process);
    std::copy(std::begin(entries[i].strAppName), std::end(entries[i].strAppName), apps[i].app_name.begin());
    apps[i].app_type = static_cast<std::uint32_t>(entries[i].ApplicationType);
  }
  return result_of(code);
}

void Win32RestartManager::rm_shutdown(std::uint32_t session) {
  if (auto rm = functions()) (*rm)->shutdown(session, 0, nullptr);
}

void Win32RestartManager::rm_end_session(std::uint32_t session) {
  if (auto rm = functions()) (*rm)->end_session(session);
}

}  // namespace tessaro::win32
