#pragma once
// The process, its environment and standard streams, named mutexes, starting programs,
// the user's languages, the system's message texts, and the other processes with their
// top-level windows.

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

// One process of a snapshot, as PROCESSENTRY32W gives it.
struct ProcessEntry {
  std::uint32_t process_id = 0;  // th32ProcessID
  std::u16string exe_file;       // szExeFile: the program file's name, without its folder
  friend bool operator==(const ProcessEntry&, const ProcessEntry&) = default;
};

// A top-level window and the process that made it.
struct TopLevelWindow {
  WindowHandle window{};
  std::uint32_t process_id = 0;  // GetWindowThreadProcessId
  friend bool operator==(const TopLevelWindow&, const TopLevelWindow&) = default;
};

class ProcessApi {
 public:
  virtual ~ProcessApi() = default;

  // GetCommandLineW split by CommandLineToArgvW; the first element is the program name.
  [[nodiscard]] virtual Win32Result<std::vector<std::u16string>> command_line_arguments() = 0;

  // GetStdHandle; none when the process has no such stream.
  [[nodiscard]] virtual std::optional<StdHandle> standard_handle(StandardStream stream) = 0;
  // One WriteFile on a standard handle: the number of bytes taken.
  [[nodiscard]] virtual Win32Result<std::size_t> write_standard(StdHandle handle, std::span<const std::byte> bytes) = 0;

  // GetUserPreferredUILanguages(flags, &count, buffer or nullptr, &size); size in UTF-16 units.
  [[nodiscard]] virtual bool get_user_preferred_ui_languages(std::uint32_t flags, std::uint32_t& count,
                                                             std::optional<std::span<char16_t>> buffer,
                                                             std::uint32_t& size) = 0;

  // CreateMutexW(nullptr, FALSE, name) and GetLastError directly after it.
  [[nodiscard]] virtual MutexResult create_mutex(const WideString& name) = 0;
  // CloseHandle of a kernel handle; its result is of no use to the caller.
  virtual void close_handle(KernelHandle handle) = 0;

  // CreateProcessW(application, command_line, ..., inheriting the handles marked
  // inheritable (the standard streams a caller handed down), no flags, inherited
  // environment, working_directory, ...).
  [[nodiscard]] virtual Win32Result<ProcessHandles> create_process(const WideString& application,
                                                                   const WideString& command_line,
                                                                   const WideString& working_directory) = 0;

  // GetModuleFileNameW(nullptr, ...): the path of the running executable.
  [[nodiscard]] virtual Win32Result<NativePath> module_file_name() = 0;
  // GetEnvironmentVariableW; none when the variable is not set.
  [[nodiscard]] virtual std::optional<std::u16string> environment_variable(const WideString& name) = 0;
  // GetTempPath2W; proc_not_found where the system does not offer it.
  [[nodiscard]] virtual Win32Result<NativePath> temp_path2() = 0;
  // GetTempPathW.
  [[nodiscard]] virtual Win32Result<NativePath> temp_path() = 0;
  [[nodiscard]] virtual std::uint32_t current_process_id() = 0;
  // Sleep.
  virtual void sleep(std::uint32_t milliseconds) = 0;
  // GetTickCount64: milliseconds since the system started, never going back.
  [[nodiscard]] virtual std::uint64_t tick_count() = 0;

  // GetModuleHandleW; none when the module is not loaded.
  [[nodiscard]] virtual std::optional<ModuleHandle> module_handle(const WideString& name) = 0;
  // RtlGetVersion of ntdll, which no compatibility setting alters; none when it is missing.
  [[nodiscard]] virtual std::optional<WindowsVersion> windows_version() = 0;
  // FormatMessageW(flags, module, code, language 0, buffer of buffer_units, no arguments):
  // the units written, or the error of the call.
  [[nodiscard]] virtual Win32Result<std::u16string> format_message(std::uint32_t flags,
                                                                   std::optional<ModuleHandle> module,
                                                                   std::uint32_t code, std::size_t buffer_units) = 0;

  // CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0), Process32FirstW and Process32NextW to the
  // end, CloseHandle: every process of the system at that moment, in the snapshot's order.
  [[nodiscard]] virtual Win32Result<std::vector<ProcessEntry>> list_processes() = 0;
  // OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id), QueryFullProcessImageNameW(flags
  // 0), CloseHandle: the full path of the process's program file in the Win32 form.
  [[nodiscard]] virtual Win32Result<NativePath> process_image_path(std::uint32_t process_id) = 0;
  // EnumWindows with GetWindowThreadProcessId of each: every top-level window, in Z order.
  [[nodiscard]] virtual Win32Result<std::vector<TopLevelWindow>> top_level_windows() = 0;
  // PostMessageW(window, WM_CLOSE, 0, 0): the window is asked to close, as its close box would.
  [[nodiscard]] virtual Win32Result<> post_close_message(WindowHandle window) = 0;
};

// Passes every call on to another process area unchanged: a decorator derives from it and
// overrides only the calls it changes.
class ForwardingProcess : public ProcessApi {
 public:
  explicit ForwardingProcess(ProcessApi& inner) : inner_(inner) {}

  Win32Result<std::vector<std::u16string>> command_line_arguments() override { return inner_.command_line_arguments(); }
  std::optional<StdHandle> standard_handle(StandardStream stream) override { return inner_.standard_handle(stream); }
  Win32Result<std::size_t> write_standard(StdHandle handle, std::span<const std::byte> bytes) override {
    return inner_.write_standard(handle, bytes);
  }
  bool get_user_preferred_ui_languages(std::uint32_t flags, std::uint32_t& count,
                                       std::optional<std::span<char16_t>> buffer, std::uint32_t& size) override {
    return inner_.get_user_preferred_ui_languages(flags, count, buffer, size);
  }
  MutexResult create_mutex(const WideString& name) override { return inner_.create_mutex(name); }
  void close_handle(KernelHandle handle) override { inner_.close_handle(handle); }
  Win32Result<ProcessHandles> create_process(const WideString& application, const WideString& command_line,
                                             const WideString& working_directory) override {
    return inner_.create_process(application, command_line, working_directory);
  }
  Win32Result<NativePath> module_file_name() override { return inner_.module_file_name(); }
  std::optional<std::u16string> environment_variable(const WideString& name) override {
    return inner_.environment_variable(name);
  }
  Win32Result<NativePath> temp_path2() override { return inner_.temp_path2(); }
  Win32Result<NativePath> temp_path() override { return inner_.temp_path(); }
  std::uint32_t current_process_id() override { return inner_.current_process_id(); }
  void sleep(std::uint32_t milliseconds) override { inner_.sleep(milliseconds); }
  std::uint64_t tick_count() override { return inner_.tick_count(); }
  std::optional<ModuleHandle> module_handle(const WideString& name) override { return inner_.module_handle(name); }
  std::optional<WindowsVersion> windows_version() override { return inner_.windows_version(); }
  Win32Result<std::u16string> format_message(std::uint32_t flags, std::optional<ModuleHandle> module,
                                             std::uint32_t code, std::size_t buffer_units) override {
    return inner_.format_message(flags, module, code, buffer_units);
  }
  Win32Result<std::vector<ProcessEntry>> list_processes() override { return inner_.list_processes(); }
  Win32Result<NativePath> process_image_path(std::uint32_t process_id) override {
    return inner_.process_image_path(process_id);
  }
  Win32Result<std::vector<TopLevelWindow>> top_level_windows() override { return inner_.top_level_windows(); }
  Win32Result<> post_close_message(WindowHandle window) override { return inner_.post_close_message(window); }

 private:
  ProcessApi& inner_;
};

}  // namespace tessaro
