#pragma once
// The port with a log around it: every call is passed on unchanged, and the log gets a line
// for each call that changed something (the paths, keys and processes it touched) and for
// each call that failed, with its code and the system's text of it. A lookup, a removal or a
// move that finds nothing is logged as "absent", a folder made where one stands as "exists":
// the logic decides whether that is a fault, and reports it when it is. The logic above sees the same results as
// without a log, so it runs unchanged. Each decorator derives from the area's forwarding base and overrides only the
// calls it logs.
//
// The file calls may come from several threads at once (the staging's); their lines then
// come in the order the calls end.

#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "errors/errors.h"
#include "system/run_log.h"
#include "system/windows_api.h"

namespace tessaro {

// A code as every line of the log shows it: a Win32 code in decimal ("error 5"), an HRESULT
// (its top bit set) in hex ("0x80070005").
std::string logged_code(std::uint32_t code);

// The lines the decorators write: what was done, what failed with which code, what was absent.
class CallLog {
 public:
  // `texts` gives the system's text of each code; its own calls go unlogged.
  CallLog(RunLog& log, ProcessApi& texts) : log_(log), texts_(texts) {}

  void done(std::string_view what) { log_.write_line(what); }
  void absent(std::string_view what);
  void failed(std::string_view what, Win32Code code);
  void failed(std::string_view what, HResult result);

  // Passes the result on, with a line when it failed.
  template <class T>
  Win32Result<T> failure(Win32Result<T> result, std::string_view what) {
    if (!result) failed(what, result.error());
    return result;
  }
  // Passes the result on, with a line when it changed something and when it failed.
  template <class T>
  Win32Result<T> change(Win32Result<T> result, std::string_view what) {
    if (result) done(what);
    return failure(std::move(result), what);
  }
  // A lookup or a removal: not there is an answer, logged as absent.
  template <class T>
  Win32Result<T> lookup(Win32Result<T> result, std::string_view what) {
    if (!result && is_not_found(result.error())) {
      absent(what);
      return result;
    }
    return failure(std::move(result), what);
  }
  template <class T>
  Win32Result<T> removal(Win32Result<T> result, std::string_view what) {
    if (result) done(what);
    return lookup(std::move(result), what);
  }
  // A move: a source that is not there is an answer (the swap learns so whether a file
  // stood at a name), and so is a taken name for a move that does not replace (the swap
  // learns so of a backup that an earlier run left); a missing folder is a failure.
  Win32Result<> move(Win32Result<> result, std::string_view what) {
    if (!result && result.error() == win32_error::file_not_found) {
      absent(what);
      return result;
    }
    if (!result && (result.error() == win32_error::already_exists || result.error() == win32_error::file_exists)) {
      log_.write_line("exists: " + std::string(what));
      return result;
    }
    return change(std::move(result), what);
  }
  // A folder removed only when it is empty: one that holds something, or a file that took its
  // name, is an answer; the logic says what it keeps.
  Win32Result<> folder_removal(Win32Result<> result, std::string_view what) {
    if (!result && result.error() == win32_error::dir_not_empty) {
      log_.write_line("not empty: " + std::string(what));
      return result;
    }
    if (!result && result.error() == win32_error::directory) {
      log_.write_line("not a folder: " + std::string(what));
      return result;
    }
    return removal(std::move(result), what);
  }
  // A folder made where one may stand already: one that is there is an answer too.
  Win32Result<> creation(Win32Result<> result, std::string_view what) {
    if (!result && result.error() == win32_error::already_exists) {
      log_.write_line("exists: " + std::string(what));
      return result;
    }
    return change(std::move(result), what);
  }
  HResult failure(HResult result, std::string_view what);
  HResult change(HResult result, std::string_view what);

  RunLog& log() { return log_; }

 private:
  RunLog& log_;
  ProcessApi& texts_;
};

class LoggingFileSystem final : public ForwardingFileSystem {
 public:
  LoggingFileSystem(FileSystemApi& inner, RunLog& log, ProcessApi& texts)
      : ForwardingFileSystem(inner), log_(log, texts) {}

  Win32Result<FileHandle> create_file(const WideString& path, std::uint32_t access, std::uint32_t share,
                                      std::uint32_t disposition) override;
  Win32Result<std::size_t> write_file(FileHandle file, std::span<const std::byte> bytes) override;
  Win32Result<std::size_t> read_file(FileHandle file, std::span<std::byte> buffer) override;
  Win32Result<> flush_file_buffers(FileHandle file) override;
  void close_file(FileHandle file) override;
  Win32Result<> delete_file(const WideString& path) override;
  Win32Result<> move_file_replace(const WideString& from, const WideString& to) override;
  Win32Result<> move_file(const WideString& from, const WideString& to) override;
  Win32Result<FileMetadata> query_metadata(const WideString& path) override;
  Win32Result<std::uint32_t> get_file_attributes(const WideString& path) override;
  Win32Result<> set_file_attributes(const WideString& path, std::uint32_t attributes) override;
  Win32Result<> create_directory(const WideString& path) override;
  Win32Result<> remove_directory(const WideString& path) override;
  Win32Result<std::vector<FolderEntry>> list_folder(const WideString& folder) override;
  Win32Result<NativePath> final_path_name(const WideString& path) override;
  Win32Result<NativePath> final_path_of(FileHandle file) override;
  Win32Result<std::optional<FileHandle>> open_marked_for_deletion(
      const WideString& path, const std::function<bool(const NativePath&)>& keep) override;
  Win32Result<> set_delete_on_close(FileHandle file, bool remove) override;

 private:
  std::string path_of(FileHandle file) const;

  CallLog log_;
  mutable std::mutex open_mutex_;
  std::map<FileHandle, std::string> open_;  // the path of each open handle, for its failures
};

class LoggingRegistry final : public ForwardingRegistry {
 public:
  LoggingRegistry(RegistryApi& inner, RunLog& log, ProcessApi& texts) : ForwardingRegistry(inner), log_(log, texts) {}

  Win32Result<RegistryKey> reg_create_key(const WideString& key) override;
  Win32Result<> reg_set_value(RegistryKey key, const WideString& name, std::uint32_t type,
                              std::span<const std::byte> data) override;
  void reg_close_key(RegistryKey key) override;
  Win32Result<> reg_get_value(const WideString& key, const WideString& name, std::uint32_t flags,
                              std::optional<std::span<std::byte>> buffer, std::uint32_t& size) override;
  Win32Result<> reg_delete_tree(const WideString& key) override;

 private:
  CallLog log_;
  std::map<RegistryKey, std::string> open_;  // the path of each open key
};

class LoggingShell final : public ForwardingShell {
 public:
  LoggingShell(ShellApi& inner, RunLog& log, ProcessApi& texts) : ForwardingShell(inner), log_(log, texts) {}

  HResult sh_get_known_folder_path(const Guid& id, std::uint32_t flags, char16_t** path) override;
  void sh_change_notify(std::int32_t event, std::uint32_t flags) override;

 private:
  CallLog log_;
};

// The shell-link objects it hands out log their calls too.
class LoggingCom final : public ForwardingCom {
 public:
  LoggingCom(ComApi& inner, RunLog& log, ProcessApi& texts) : ForwardingCom(inner), log_(log, texts) {}

  HResult co_initialize_ex(std::uint32_t flags) override;
  HResult co_create_shell_link(ShellLinkObject** link) override;

 private:
  CallLog log_;
};

class LoggingRestartManager final : public ForwardingRestartManager {
 public:
  LoggingRestartManager(RestartManagerApi& inner, RunLog& log, ProcessApi& texts)
      : ForwardingRestartManager(inner), log_(log, texts) {}

  Win32Result<> rm_start_session(std::uint32_t& session, std::span<char16_t, rm_session_key_units> key) override;
  Win32Result<> rm_register_resources(std::uint32_t session, std::span<const WideString> files,
                                      std::span<const RmUniqueProcess> processes) override;
  Win32Result<> rm_get_list(std::uint32_t session, std::uint32_t& needed, std::uint32_t& count,
                            std::span<RmProcessInfo> apps, std::uint32_t& reboot_reasons) override;
  void rm_shutdown(std::uint32_t session) override;

 private:
  CallLog log_;
};

// The system's texts of its own failures come from the process area it wraps.
class LoggingProcess final : public ForwardingProcess {
 public:
  LoggingProcess(ProcessApi& inner, RunLog& log) : ForwardingProcess(inner), log_(log, inner) {}

  Win32Result<std::vector<std::u16string>> command_line_arguments() override;
  Win32Result<std::size_t> write_standard(StdHandle handle, std::span<const std::byte> bytes) override;
  bool get_user_preferred_ui_languages(std::uint32_t flags, std::uint32_t& count,
                                       std::optional<std::span<char16_t>> buffer, std::uint32_t& size) override;
  MutexResult create_mutex(const WideString& name) override;
  Win32Result<ProcessHandles> create_process(const WideString& application, const WideString& command_line,
                                             const WideString& working_directory) override;
  Win32Result<NativePath> module_file_name() override;
  Win32Result<NativePath> temp_path2() override;
  Win32Result<NativePath> temp_path() override;
  Win32Result<std::u16string> format_message(std::uint32_t flags, std::optional<ModuleHandle> module,
                                             std::uint32_t code, std::size_t buffer_units) override;
  Win32Result<std::vector<ProcessEntry>> list_processes() override;
  // process_image_path goes unlogged: most processes of the system refuse it, and the logic
  // skips them.
  Win32Result<std::vector<TopLevelWindow>> top_level_windows() override;
  Win32Result<> post_close_message(WindowHandle window) override;

 private:
  CallLog log_;
};

// The whole port of `system` with the log around each area; the message boxes and the
// progress window go unlogged (the driver logs what the user was told and answered, and the
// run's decisions say where it was cancelled), the run's progress is passed on, and logic that
// notes a decision reaches the same log through `log`.
class LoggedWindows {
 public:
  LoggedWindows(WindowsApi& system, RunLog& log);
  LoggedWindows(const LoggedWindows&) = delete;
  LoggedWindows& operator=(const LoggedWindows&) = delete;

  WindowsApi& api() { return api_; }

 private:
  LoggingFileSystem files_;
  LoggingRegistry registry_;
  LoggingShell shell_;
  LoggingCom com_;
  LoggingRestartManager restart_manager_;
  LoggingProcess process_;
  WindowsApi api_;
};

}  // namespace tessaro
