#pragma once
// The current user's entry in the list of installed programs.

#include <cstdint>
#include <string>
#include <string_view>

#include "registration/registry_values.h"

namespace tessaro {

struct UninstallEntryInfo {
  std::string app_id;
  std::string display_name;
  std::string version;
  std::string publisher;  // may be empty: then no "Publisher" value is written
  std::string install_location;
  std::string program_path;
  std::string uninstaller_path;
  std::uint64_t total_size = 0;  // bytes of the files the install writes
};

// "Software\Microsoft\Windows\CurrentVersion\Uninstall\" followed by the application identifier.
std::string uninstall_entry_key_path(std::string_view app_id);

// The entry's key with its values, in the order they are written.
RegistryKeyWrite uninstall_entry_key(const UninstallEntryInfo& info);

// "EstimatedSize": the size in KiB rounded up, saturated at 0xFFFFFFFF.
std::uint32_t estimated_size_kib(std::uint64_t total_size);

// Whether the stored "InstallLocation" names the folder, letter case aside; nothing else is
// normalised (a trailing "\" or a "/" makes them differ).
bool install_location_matches(std::string_view stored, std::string_view folder);

}  // namespace tessaro
