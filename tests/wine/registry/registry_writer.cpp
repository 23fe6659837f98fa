// Writes the URL protocol and the uninstall entry through the registry adapter, each key
// below the root given as the first argument, so that a script can read them back with
// the system's own registry tool.

#include <cstdio>
#include <string>
#include <vector>

#include "registration/registry_values.h"
#include "registration/uninstall_entry.h"
#include "registration/url_protocol.h"
#include "system/win32/registry.h"
#include "text/wide_text.h"

int wmain(int argc, wchar_t** argv) {
  using namespace tessaro;
  if (argc != 2) return 2;
  const std::u16string root_units(argv[1], argv[1] + std::char_traits<wchar_t>::length(argv[1]));
  const std::string root = from_wide_lossy(root_units);
  const std::string folder = "C:\\Users\\Ann\\AppData\\Local\\Programs\\tessaro";
  const std::string program = folder + "\\tessaro.exe";

  std::vector<RegistryKeyWrite> writes;
  for (const RegistryKeyWrite& key : url_protocol_keys(program, "Tessaro")) writes.push_back(key);
  writes.push_back(uninstall_entry_key(UninstallEntryInfo{
      .app_id = "app.tessaro.desktop",
      .display_name = "Tessaro",
      .version = "1.0.0-beta.1",
      .publisher = "Quillmore",
      .install_location = folder,
      .program_path = program,
      .uninstaller_path = folder + "\\uninstall.exe",
      .total_size = 1025,
  }));

  win32::Win32Registry registry;
  if (!delete_registry_tree(registry, root)) return 1;
  for (RegistryKeyWrite& write : writes) {
    write.key = root + "\\" + write.key;
    if (!write_registry_key(registry, write)) {
      std::fprintf(stderr, "cannot write %s\n", write.key.c_str());
      return 1;
    }
  }
  return 0;
}
