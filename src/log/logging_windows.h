#pragma once
// The port with a log around it: every call is passed on unchanged, and the log gets a line
// for each call that changed something (the paths, keys and processes it touched) and for
// each call that failed, with its code. The logic above sees the same results as without a
// log, so it runs unchanged.

#include <map>
#include <string>

#include "system/run_log.h"
#include "system/windows_api.h"

namespace tessaro {

class LoggingFileSystem final : public FileSystemApi {
 public:
  LoggingFileSystem(FileSystemApi& inner, RunLog& log) : inner_(inner), log_(log) {}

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

 private:
  std::string path_of(FileHandle file) const;

  FileSystemApi& inner_;
  RunLog& log_;
  std::map<FileHandle, std::string> open_;  // the path of each open handle, for its failures
};

class LoggingRegistry final : public RegistryApi {
 public:
  LoggingRegistry(RegistryApi& inner, RunLog& log) : inner_(inner), log_(log) {}

  Win32Result<RegistryKey> reg_create_key(const WideString& key) override;
  Win32Result<> reg_set_value(RegistryKey key, const WideString& name, std::uint32_t type,
                              std::span<const std::byte> data) override;
  void reg_close_key(RegistryKey key) override;
  Win32Result<> reg_get_value(const WideString& key, const WideString& name, std::uint32_t flags,
                              std::optional<std::span<std::byte>> buffer, std::uint32_t& size) override;
  Win32Result<> reg_delete_tree(const WideString& key) override;

 private:
  RegistryApi& inner_;
  RunLog& log_;
  std::map<RegistryKey, std::string> open_;  // the path of each open key
};

class LoggingShell final : public ShellApi {
 public:
  LoggingShell(ShellApi& inner, RunLog& log) : inner_(inner), log_(log) {}

  HResult sh_get_known_folder_path(const Guid& id, std::uint32_t flags, char16_t** path) override;
  void co_task_mem_free(void* memory) override;
  void sh_change_notify(std::int32_t event, std::uint32_t flags) override;

 private:
  ShellApi& inner_;
  RunLog& log_;
};

// The shell-link objects it hands out log their calls too.
class LoggingCom final : public ComApi {
 public:
  LoggingCom(ComApi& inner, RunLog& log) : inner_(inner), log_(log) {}

  HResult co_initialize_ex(std::uint32_t flags) override;
  void co_uninitialize() override;
  HResult co_create_shell_link(ShellLinkObject** link) override;

 private:
  ComApi& inner_;
  RunLog& log_;
};

class LoggingRestartManager final : public RestartManagerApi {
 public:
  LoggingRestartManager(RestartManagerApi& inner, RunLog& log) : inner_(inner), log_(log) {}

  Win32Result<> rm_start_session(std::uint32_t& session, std::span<char16_t, rm_session_key_units> key) override;
  Win32Result<> rm_register_resources(std::uint32_t session, std::span<const WideString> files,
                                      std::span<const RmUniqueProcess> processes) override;
  Win32Result<> rm_get_list(std::uint32_t session, std::uint32_t& needed, std::uint32_t& count,
                            std::span<RmProcessInfo> apps, std::uint32_t& reboot_reasons) override;
  void rm_shutdown(std::uint32_t session) override;
  void rm_end_session(std::uint32_t session) override;

 private:
  RestartManagerApi& inner_;
  RunLog& log_;
};

class LoggingProcess final : public ProcessApi {
 public:
  LoggingProcess(ProcessApi& inner, RunLog& log) : inner_(inner), log_(log) {}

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
  std::optional<ModuleHandle> module_handle(const WideString& name) override;
  std::optional<WindowsVersion> windows_version() override;
  Win32Result<std::u16string> format_message(std::uint32_t flags, std::optional<ModuleHandle> module,
                                             std::uint32_t code, std::size_t buffer_units) override;

 private:
  ProcessApi& inner_;
  RunLog& log_;
};

// The whole port of `system` with the log around each area; the message boxes go unlogged
// (the driver logs what the user was told and answered), and logic that notes a decision
// reaches the same log through `log`.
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
