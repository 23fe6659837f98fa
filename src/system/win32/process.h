#pragma once

#include "system/process_api.h"

namespace tessaro::win32 {

class Win32Process final : public ProcessApi {
 public:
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
  std::uint64_t tick_count() override;
  std::optional<ModuleHandle> module_handle(const WideString& name) override;
  std::optional<WindowsVersion> windows_version() override;
  Win32Result<std::u16string> format_message(std::uint32_t flags, std::optional<ModuleHandle> module,
                                             std::uint32_t code, std::size_t buffer_units) override;
  Win32Result<std::vector<ProcessEntry>> list_processes() override;
  Win32Result<NativePath> process_image_path(std::uint32_t process_id) override;
  Win32Result<std::vector<TopLevelWindow>> top_level_windows() override;
  Win32Result<> post_close_message(WindowHandle window) override;
};

}  // namespace tessaro::win32
