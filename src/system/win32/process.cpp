#include "system/win32/process.h"

#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <limits>

#include "system/win32/wchar_buffer.h"

// The port's constants are passed to the calls as they stand.
static_assert(tessaro::mui_language_name == MUI_LANGUAGE_NAME);
static_assert(tessaro::format_message_flags::ignore_inserts == FORMAT_MESSAGE_IGNORE_INSERTS &&
              tessaro::format_message_flags::from_hmodule == FORMAT_MESSAGE_FROM_HMODULE &&
              tessaro::format_message_flags::from_system == FORMAT_MESSAGE_FROM_SYSTEM);
static_assert(tessaro::win32_error::proc_not_found == ERROR_PROC_NOT_FOUND);

namespace tessaro::win32 {
namespace {

template <class T>
T handle_value(HANDLE h) {
  return T{reinterpret_cast<std::uintptr_t>(h)};
}

template <class T>
HANDLE to_handle(T h) {
  return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(h));
}

constexpr DWORD temp_path_units = MAX_PATH + 1;
// QueryFullProcessImageNameW takes a buffer of a fixed size: the longest path there is.
constexpr DWORD image_path_units = 32768;

BOOL CALLBACK collect_window(HWND window, LPARAM windows) {
  DWORD process_id = 0;
  GetWindowThreadProcessId(window, &process_id);
  reinterpret_cast<std::vector<TopLevelWindow>*>(windows)->push_back(
      TopLevelWindow{WindowHandle{reinterpret_cast<std::uintptr_t>(window)}, process_id});
  return TRUE;
}

}  // namespace

Win32Result<std::vector<std::u16string>> Win32Process::command_line_arguments() {
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (argv == nullptr) return std::unexpected(GetLastError());
  std::vector<std::u16string> arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(from_wchar(argv[i]));
  LocalFree(argv);
  return arguments;
}

std::optional<StdHandle> Win32Process::standard_handle(StandardStream stream) {
  HANDLE h = GetStdHandle(stream == StandardStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return std::nullopt;
  return handle_value<StdHandle>(h);
}

Win32Result<std::size_t> Win32Process::write_standard(StdHandle handle, std::span<const std::byte> bytes) {
  const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), std::numeric_limits<DWORD>::max()));
  DWORD written = 0;
  if (!WriteFile(to_handle(handle), bytes.data(), chunk, &written, nullptr)) return std::unexpected(GetLastError());
  return written;
}

bool Win32Process::get_user_preferred_ui_languages(std::uint32_t flags, std::uint32_t& count,
                                                   std::optional<std::span<char16_t>> buffer, std::uint32_t& size) {
  ULONG languages = 0;
  std::vector<wchar_t> wide(buffer ? buffer->size() : 0);
  // The call may fill as many units as it is told; never more than the buffer holds.
  ULONG units = buffer ? static_cast<ULONG>(std::min<std::size_t>(size, wide.size())) : size;
  const BOOL ok = GetUserPreferredUILanguages(flags, &languages, buffer ? wide.data() : nullptr, &units);
  count = languages;
  size = units;
  if (ok && buffer) std::copy(wide.begin(), wide.end(), buffer->begin());
  return ok != FALSE;
}

MutexResult Win32Process::create_mutex(const WideString& name) {
  const std::wstring wide = to_wchar(name);
  HANDLE h = CreateMutexW(nullptr, FALSE, wide.c_str());
  const DWORD last_error = GetLastError();
  if (h == nullptr) return MutexResult{std::nullopt, last_error};
  return MutexResult{handle_value<KernelHandle>(h), last_error};
}

void Win32Process::close_handle(KernelHandle handle) { CloseHandle(to_handle(handle)); }

Win32Result<ProcessHandles> Win32Process::create_process(const WideString& application, const WideString& command_line,
                                                         const WideString& working_directory) {
  const std::wstring app = to_wchar(application);
  std::wstring line = to_wchar(command_line);  // CreateProcessW may write into it
  const std::wstring directory = to_wchar(working_directory);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(app.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, directory.c_str(), &startup,
                      &info)) {
    return std::unexpected(GetLastError());
  }
  return ProcessHandles{handle_value<KernelHandle>(info.hProcess), handle_value<KernelHandle>(info.hThread)};
}

Win32Result<NativePath> Win32Process::module_file_name() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return std::unexpected(GetLastError());
    if (length < buffer.size()) return from_wchar(buffer.data(), length);
    if (buffer.size() >= 32768) return std::unexpected(static_cast<Win32Code>(ERROR_INSUFFICIENT_BUFFER));
    buffer.resize(buffer.size() * 2);
  }
}

std::optional<std::u16string> Win32Process::environment_variable(const WideString& name) {
  const std::wstring wide = to_wchar(name);
  std::vector<wchar_t> buffer(256);
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD length = GetEnvironmentVariableW(wide.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::u16string();  // set, and empty
    }
    if (length < buffer.size()) return from_wchar(buffer.data(), length);
    buffer.resize(length);
  }
}

Win32Result<NativePath> Win32Process::temp_path2() {
  using GetTempPath2Function = DWORD(WINAPI*)(DWORD, LPWSTR);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  auto function =
      kernel ? reinterpret_cast<GetTempPath2Function>(reinterpret_cast<void*>(GetProcAddress(kernel, "GetTempPath2W")))
             : nullptr;
  if (function == nullptr) return std::unexpected(static_cast<Win32Code>(ERROR_PROC_NOT_FOUND));
  wchar_t buffer[temp_path_units];
  const DWORD length = function(temp_path_units, buffer);
  if (length == 0) return std::unexpected(GetLastError());
  return from_wchar(buffer, length);
}

Win32Result<NativePath> Win32Process::temp_path() {
  wchar_t buffer[temp_path_units];
  const DWORD length = GetTempPathW(temp_path_units, buffer);
  if (length == 0) return std::unexpected(GetLastError());
  return from_wchar(buffer, length);
}

std::uint32_t Win32Process::current_process_id() { return GetCurrentProcessId(); }

void Win32Process::sleep(std::uint32_t milliseconds) { Sleep(milliseconds); }

std::uint64_t Win32Process::tick_count() { return GetTickCount64(); }

std::optional<ModuleHandle> Win32Process::module_handle(const WideString& name) {
  const std::wstring wide = to_wchar(name);
  HMODULE module = GetModuleHandleW(wide.c_str());
  if (module == nullptr) return std::nullopt;
  return ModuleHandle{reinterpret_cast<std::uintptr_t>(module)};
}

Win32Result<std::u16string> Win32Process::format_message(std::uint32_t flags, std::optional<ModuleHandle> module,
                                                         std::uint32_t code, std::size_t buffer_units) {
  std::vector<wchar_t> buffer(buffer_units);
  const LPCVOID source = module ? reinterpret_cast<LPCVOID>(static_cast<std::uintptr_t>(*module)) : nullptr;
  const DWORD length =
      FormatMessageW(flags, source, code, 0, buffer.data(), static_cast<DWORD>(buffer.size()), nullptr);
  if (length == 0) return std::unexpected(GetLastError());
  return from_wchar(buffer.data(), length);
}

std::optional<WindowsVersion> Win32Process::windows_version() {
  // GetVersionExW reports what the manifest's supportedOS entries allow; ntdll tells the truth.
  using GetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  if (ntdll == nullptr) return std::nullopt;
  const auto get_version =
      reinterpret_cast<GetVersion>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
  if (get_version == nullptr) return std::nullopt;
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (get_version(&info) != 0) return std::nullopt;
  return WindowsVersion{info.dwMajorVersion, info.dwMinorVersion, info.dwBuildNumber};
}

Win32Result<std::vector<ProcessEntry>> Win32Process::list_processes() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return std::unexpected(GetLastError());
  std::vector<ProcessEntry> processes;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    processes.push_back(ProcessEntry{entry.th32ProcessID, from_wchar(entry.szExeFile)});
  }
  const DWORD ended = GetLastError();
  CloseHandle(snapshot);
  if (ended != ERROR_NO_MORE_FILES) return std::unexpected(static_cast<Win32Code>(ended));
  return processes;
}

Win32Result<NativePath> Win32Process::process_image_path(std::uint32_t process_id) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id);
  if (process == nullptr) return std::unexpected(GetLastError());
  std::vector<wchar_t> buffer(image_path_units);
  DWORD length = image_path_units;
  const BOOL ok = QueryFullProcessImageNameW(process, 0, buffer.data(), &length);
  const DWORD error = GetLastError();
  CloseHandle(process);
  if (!ok) return std::unexpected(static_cast<Win32Code>(error));
  return from_wchar(buffer.data(), length);
}

Win32Result<std::vector<TopLevelWindow>> Win32Process::top_level_windows() {
  std::vector<TopLevelWindow> windows;
  if (!EnumWindows(collect_window, reinterpret_cast<LPARAM>(&windows))) return std::unexpected(GetLastError());
  return windows;
}

Win32Result<> Win32Process::post_close_message(WindowHandle window) {
  if (!PostMessageW(reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window)), WM_CLOSE, 0, 0)) {
    return std::unexpected(GetLastError());
  }
  return {};
}

}  // namespace tessaro::win32
