#pragma once
// The simulated process: command line, standard streams, languages, named mutexes,
// started programs, module path, environment, temporary folder, sleep, the system's
// message table, and scripted other processes with their top-level windows.
//
// A scripted process is listed in every snapshot until it has closed. Its windows are asked
// to close with WM_CLOSE; the snapshots taken after the first such request are its polls,
// numbered from 0: a process that closes after N polls is listed in polls 0 .. N-1 and is gone
// from poll N on (N = 0: gone at once). The setup's own process is in every snapshot too,
// under process_id with module_path as its program file.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "simulation_core.h"
#include "system/process_api.h"

namespace tessaro::sim {

// The arguments of one FormatMessageW call.
struct FormatMessageRequest {
  std::uint32_t flags;
  std::optional<ModuleHandle> module;
  std::uint32_t code;
  std::size_t buffer_units;
  friend bool operator==(const FormatMessageRequest&, const FormatMessageRequest&) = default;
};

struct ScriptedProcess {
  std::uint32_t id = 0;
  NativePath image;                                   // the full path of its program file
  std::size_t windows = 1;                            // its top-level windows; without any it cannot be asked to close
  std::optional<std::size_t> closes_after_polls = 0;  // none: takes the request but never closes
  bool image_refused = false;  // OpenProcess answers ERROR_ACCESS_DENIED, as for a system process
};

struct StartedProcess {
  std::u16string application;
  std::u16string command_line;
  std::u16string working_directory;
};

class SimulatedProcess final : public ProcessApi {
 public:
  explicit SimulatedProcess(SimulationCore& core);

  // --- what a test sets up ---
  std::vector<std::u16string> arguments{u"tessaro-setup.exe"};  // the first is the program name
  bool has_standard_output = true;
  bool has_standard_error = true;
  std::vector<std::u16string> ui_languages{u"en-US"};
  std::optional<std::u16string> raw_ui_language_buffer;  // when set, the units handed out as they are
  std::optional<NativePath> module_path{u"C:\\Users\\Ann\\Downloads\\tessaro-setup.exe"};
  std::map<std::u16string, std::u16string> environment{{u"LOCALAPPDATA", u"C:\\Users\\Ann\\AppData\\Local"}};
  bool has_temp_path2 = true;
  std::optional<NativePath> temp_folder{u"C:\\Users\\Ann\\AppData\\Local\\Temp\\"};
  std::uint32_t process_id = 4242;
  bool ntdll_loaded = true;
  // The message table: (from the NTDLL module?, code) -> text as FormatMessageW gives it.
  std::map<std::pair<bool, std::uint32_t>, std::u16string> messages;
  std::optional<WindowsVersion> system_version = WindowsVersion{10, 0, 19045};
  // When set, one write to a standard stream takes at most this many bytes (0: none).
  std::optional<std::size_t> standard_write_limit;

  // Other processes of the system, in snapshot order.
  std::vector<ScriptedProcess> processes;

  // Another process holds the named mutex.
  void hold_mutex_elsewhere(std::u16string name) { foreign_mutexes_.insert(std::move(name)); }

  // --- what a test reads ---
  const std::string& standard_output() const { return stdout_; }
  const std::string& standard_error() const { return stderr_; }
  const std::vector<StartedProcess>& started() const { return started_; }
  std::uint32_t slept_milliseconds() const { return slept_; }
  std::size_t sleeps() const { return sleeps_; }
  const std::vector<FormatMessageRequest>& format_requests() const { return format_requests_; }
  // The handle that module_handle gives for NTDLL.DLL while it is loaded.
  static constexpr ModuleHandle ntdll_module{0x7FF0000};
  // Kernel handles handed out and not closed yet.
  std::size_t open_handles() const { return open_handles_.size(); }
  // close_handle calls with a handle that is not open: never handed out, or closed already.
  std::size_t foreign_closes() const { return foreign_closes_; }
  bool mutex_exists(const std::u16string& name) const;
  // The WM_CLOSE messages posted to the windows of the scripted process with this id.
  std::size_t close_requests(std::uint32_t id) const;
  bool has_closed(std::uint32_t id) const;

  // --- ProcessApi ---
  Win32Result<std::vector<std::u16string>> command_line_arguments() override;
  std::optional<StdHandle> standard_handle(StandardStream stream) override;
  Win32Result<std::size_t> write_standard(StdHandle handle, std::span<const std::byte> bytes) override;
  bool get_user_preferred_ui_languages(std::uint32_t flags, std::uint32_t& count,
                                       std::optional<std::span<char16_t>> buffer, std::uint32_t& size) override;
  MutexResult create_mutex(const WideString& name) override;
  void close_handle(KernelHandle handle) override;
  Win32Result<ProcessHandles> create_process(const WideString& application, const WideString& command_line,
                                             const WideString& working_directory) override;
  Win32Result<NativePath> module_file_name() override;
  std::optional<std::u16string> environment_variable(const WideString& name) override;
  Win32Result<NativePath> temp_path2() override;
  Win32Result<NativePath> temp_path() override;
  std::uint32_t current_process_id() override;
  void sleep(std::uint32_t milliseconds) override;
  // The virtual clock; not recorded, as reading it changes nothing.
  std::uint64_t tick_count() override;
  std::optional<ModuleHandle> module_handle(const WideString& name) override;
  std::optional<WindowsVersion> windows_version() override;
  Win32Result<std::u16string> format_message(std::uint32_t flags, std::optional<ModuleHandle> module,
                                             std::uint32_t code, std::size_t buffer_units) override;
  Win32Result<std::vector<ProcessEntry>> list_processes() override;
  Win32Result<NativePath> process_image_path(std::uint32_t process_id) override;
  Win32Result<std::vector<TopLevelWindow>> top_level_windows() override;
  Win32Result<> post_close_message(WindowHandle window) override;

 private:
  KernelHandle new_handle(std::optional<std::u16string> mutex_name);
  // The scripted process with the id that is still running, or none.
  const ScriptedProcess* running(std::uint32_t id) const;

  SimulationCore& core_;
  std::string stdout_;
  std::string stderr_;
  std::vector<StartedProcess> started_;
  std::uint32_t slept_ = 0;
  std::size_t sleeps_ = 0;
  std::mutex format_mutex_;  // format_message may be called from any thread
  std::vector<FormatMessageRequest> format_requests_;
  std::set<std::u16string> foreign_mutexes_;
  std::map<std::uintptr_t, std::optional<std::u16string>> open_handles_;  // handle -> mutex name
  std::uintptr_t next_handle_ = 0x100;
  std::size_t foreign_closes_ = 0;
  std::size_t snapshots_ = 0;
  // By process id: the snapshots taken when its windows were first asked to close, and how
  // often they were asked.
  std::map<std::uint32_t, std::size_t> asked_at_;
  std::map<std::uint32_t, std::size_t> close_requests_;
  std::set<std::uint32_t> closed_;
};

}  // namespace tessaro::sim
