#include "running/running_programs.h"

#include <algorithm>
#include <array>

#include "system/result.h"
#include "text/wide_text.h"

namespace tessaro {
namespace {

constexpr int get_list_attempts = 5;

std::string app_name_text(const RmProcessInfo& entry) {
  const auto& units = entry.app_name;
  const auto end = std::find(units.begin(), units.end(), u'\0');  // all 256 units when none
  return from_wide_lossy(std::u16string_view(units.data(), static_cast<std::size_t>(end - units.begin())));
}

}  // namespace

std::vector<std::string> names_of(std::span<const AffectedProgram> programs) {
  std::vector<std::string> names;
  for (const AffectedProgram& program : programs) names.push_back(program.name);
  return names;
}

bool may_be_shut_down(const AffectedProgram& program) {
  return program.app_type != rm_app_type::explorer && program.app_type != rm_app_type::service &&
         program.app_type != rm_app_type::critical;
}

Result<std::uint32_t, IoError> start_session_with(RestartManagerApi& restart_manager, std::span<const NativePath> paths,
                                                  std::span<const RmUniqueProcess> processes) {
  std::array<char16_t, rm_session_key_units> key{};
  std::uint32_t session = 0;
  if (auto started = restart_manager.rm_start_session(session, key); !started) {
    return std::unexpected(IoError::os(started.error()));
  }
  std::vector<WideString> files;
  files.reserve(paths.size());
  for (const NativePath& path : paths) files.push_back(to_wide(path));
  if (auto registered = restart_manager.rm_register_resources(session, files, processes); !registered) {
    restart_manager.rm_end_session(session);
    return std::unexpected(IoError::os(registered.error()));
  }
  return session;
}

Result<std::vector<AffectedProgram>, IoError> list_affected_programs(RestartManagerApi& restart_manager,
                                                                     std::uint32_t session) {
  std::vector<RmProcessInfo> entries;
  for (int attempt = 0; attempt < get_list_attempts; ++attempt) {
    std::uint32_t needed = 0;
    const auto capacity = static_cast<std::uint32_t>(entries.size());
    std::uint32_t count = capacity;
    std::uint32_t reboot_reasons = 0;
    const auto listed = restart_manager.rm_get_list(session, needed, count, entries, reboot_reasons);
    if (listed) {
      std::vector<AffectedProgram> programs;
      for (std::size_t i = 0; i < std::min(capacity, count); ++i) {
        programs.push_back(AffectedProgram{app_name_text(entries[i]), entries[i].process, entries[i].app_type});
      }
      return programs;
    }
    if (listed.error() != win32_error::more_data) return std::unexpected(IoError::os(listed.error()));
    entries.assign(needed, RmProcessInfo{});
  }
  return std::unexpected(IoError::fault(IoFault::RunningListKeptChanging));
}

Result<std::vector<AffectedProgram>, IoError> query_running_programs(RestartManagerApi& restart_manager,
                                                                     std::span<const NativePath> paths) {
  const auto session = start_session_with(restart_manager, paths);
  if (!session) return std::unexpected(session.error());
  auto programs = list_affected_programs(restart_manager, *session);
  restart_manager.rm_end_session(*session);
  return programs;
}

}  // namespace tessaro
