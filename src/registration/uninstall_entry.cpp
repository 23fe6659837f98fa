#include "registration/uninstall_entry.h"

#include <limits>

#include "text/unicode_lower.h"

namespace tessaro {

std::string uninstall_entry_key_path(std::string_view app_id) {
  return "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + std::string(app_id);
}

std::uint32_t estimated_size_kib(std::uint64_t total_size) {
  const std::uint64_t kib = total_size / 1024 + (total_size % 1024 != 0 ? 1 : 0);
  constexpr std::uint64_t largest = std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(kib > largest ? largest : kib);
}

RegistryKeyWrite uninstall_entry_key(const UninstallEntryInfo& info) {
  RegistryKeyWrite write{
      uninstall_entry_key_path(info.app_id),
      {
          RegistryValue{"DisplayName", info.display_name},
          RegistryValue{"DisplayVersion", info.version},
          RegistryValue{"DisplayIcon", info.program_path + ",0"},
          RegistryValue{"InstallLocation", info.install_location},
          RegistryValue{"UninstallString", "\"" + info.uninstaller_path + "\" --uninstall"},
          RegistryValue{"QuietUninstallString", "\"" + info.uninstaller_path + "\" --uninstall --quiet"},
          RegistryValue{"NoModify", std::uint32_t{1}},
          RegistryValue{"NoRepair", std::uint32_t{1}},
          RegistryValue{"EstimatedSize", estimated_size_kib(info.total_size)},
      }};
  if (!info.publisher.empty()) write.values.push_back(RegistryValue{"Publisher", info.publisher});
  return write;
}

bool install_location_matches(std::string_view stored, std::string_view folder) {
  return equal_ignoring_case(stored, folder);
}

}  // namespace tessaro
