#include "no_system.h"

namespace tessaro::pack {
namespace {
constexpr Win32Code call_not_implemented = 120;  // ERROR_CALL_NOT_IMPLEMENTED
}  // namespace

Win32Result<std::vector<std::u16string>> NoSystem::command_line_arguments() {
  return std::unexpected(call_not_implemented);
}
std::optional<StdHandle> NoSystem::standard_handle(StandardStream) { return std::nullopt; }
Win32Result<std::size_t> NoSystem::write_standard(StdHandle, std::span<const std::byte>) {
  return std::unexpected(call_not_implemented);
}
bool NoSystem::get_user_preferred_ui_languages(std::uint32_t, std::uint32_t&, std::optional<std::span<char16_t>>,
                                               std::uint32_t&) {
  return false;
}
MutexResult NoSystem::create_mutex(const WideString&) { return MutexResult{std::nullopt, call_not_implemented}; }
void NoSystem::close_handle(KernelHandle) {}
Win32Result<ProcessHandles> NoSystem::create_process(const WideString&, const WideString&, const WideString&) {
  return std::unexpected(call_not_implemented);
}
Win32Result<NativePath> NoSystem::module_file_name() { return std::unexpected(call_not_implemented); }
std::optional<std::u16string> NoSystem::environment_variable(const WideString&) { return std::nullopt; }
Win32Result<NativePath> NoSystem::temp_path2() { return std::unexpected(call_not_implemented); }
Win32Result<NativePath> NoSystem::temp_path() { return std::unexpected(call_not_implemented); }
std::uint32_t NoSystem::current_process_id() { return 0; }
void NoSystem::sleep(std::uint32_t) {}
std::optional<ModuleHandle> NoSystem::module_handle(const WideString&) { return std::nullopt; }
Win32Result<std::u16string> NoSystem::format_message(std::uint32_t, std::optional<ModuleHandle>, std::uint32_t,
                                                     std::size_t) {
  return std::unexpected(call_not_implemented);
}

}  // namespace tessaro::pack
