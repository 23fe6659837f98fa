#pragma once
// The process, its environment and standard streams, named mutexes, starting programs,
// the user's languages and the system's message texts.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "system/wide_string.h"
#include "system/win32_types.h"

namespace tessaro {

enum class StandardStream { Output, Error };

inline constexpr std::uint32_t mui_language_name = 0x8;  // MUI_LANGUAGE_NAME

namespace format_message_flags {
inline constexpr std::uint32_t ignore_inserts = 0x00000200u;
inline constexpr std::uint32_t from_hmodule = 0x00000800u;
inline constexpr std::uint32_t from_system = 0x00001000u;
}  // namespace format_message_flags

// The result of CreateMutexW together with the GetLastError read right after it.
struct MutexResult {
  std::optional<KernelHandle> handle;  // none when the call returned NULL
  Win32Code last_error = 0;
};

// The version of the running system, as RtlGetVersion reports it.
struct WindowsVersion {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t build = 0;
  friend bool operator==(const WindowsVersion&, const WindowsVersion&) = default;
};

struct ProcessHandles {
  KernelHandle process;
  KernelHandle thread;
};

class ProcessApi {
 public:
  virtual ~ProcessApi() = default;

  // GetCommandLineW split by CommandLineToArgvW; the first element is the program name.
  virtual Win32Result<std::vector<std::u16string>> command_line_arguments() = 0;

  // GetStdHandle; none when the process has no such stream.
  virtual std::optional<StdHandle> standard_handle(StandardStream stream) = 0;
  // One WriteFile on a standard handle: the number of bytes taken.
  virtual Win32Result<std::size_t> write_standard(StdHandle handle, std::span<const std::byte> bytes) = 0;

  // GetUserPreferredUILanguages(flags, &count, buffer or nullptr, &size); size in UTF-16 units.
  virtual bool get_user_preferred_ui_languages(std::uint32_t flags, std::uint32_t& count,
                                               std::optional<std::span<char16_t>> buffer,
                                               std::uint32_t& size) = 0;

  // CreateMutexW(nullptr, FALSE, name) and GetLastError directly after it.
  virtual MutexResult create_mutex(const WideString& name) = 0;
  // CloseHandle of a kernel handle; its result is of no use to the caller.
  virtual void close_handle(KernelHandle handle) = 0;

  // CreateProcessW(application, command_line, ..., inheriting the handles marked
  // inheritable (the standard streams a caller handed down), no flags, inherited
  // environment, working_directory, ...).
  virtual Win32Result<ProcessHandles> create_process(const WideString& application, const WideString& command_line,
                                                     const WideString& working_directory) = 0;

  // GetModuleFileNameW(nullptr, ...): the path of the running executable.
  virtual Win32Result<NativePath> module_file_name() = 0;
  // GetEnvironmentVariableW; none when the variable is not set.
  virtual std::optional<std::u16string> environment_variable(const WideString& name) = 0;
  // GetTempPath2W; proc_not_found where the system does not offer it.
  virtual Win32Result<NativePath> temp_path2() = 0;
  // GetTempPathW.
  virtual Win32Result<NativePath> temp_path() = 0;
  virtual std::uint32_t current_process_id() = 0;
  // Sleep.
  virtual void sleep(std::uint32_t milliseconds) = 0;

  // GetModuleHandleW; none when the module is not loaded.
  virtual std::optional<ModuleHandle> module_handle(const WideString& name) = 0;
  // RtlGetVersion of ntdll, which no compatibility setting alters; none when it is missing.
  virtual std::optional<WindowsVersion> windows_version() = 0;
  // FormatMessageW(flags, module, code, language 0, buffer of buffer_units, no arguments):
  // the units written, or the error of the call.
  virtual Win32Result<std::u16string> format_message(std::uint32_t flags, std::optional<ModuleHandle> module,
                                                     std::uint32_t code, std::size_t buffer_units) = 0;
};

}  // namespace tessaro
