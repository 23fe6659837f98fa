#pragma once
// The uninstallers that uninstalls moved into the temporary folder: a running executable
// cannot be deleted, so each uninstall renames itself to "tessaro-uninstall-{pid}.exe" there,
// and a later run deletes those whose process has ended.

#include <cstdint>
#include <optional>

#include "system/process_api.h"
#include "system/wide_string.h"
#include "system/windows_api.h"

namespace tessaro {

// GetTempPath2W where the system has it, else GetTempPathW; none when neither gives a folder.
std::optional<NativePath> temp_folder(ProcessApi& process);

// "tessaro-uninstall-{pid}.exe", the process id in decimal.
NativePath moved_uninstaller_name(std::uint32_t process_id);

// Deletes the moved uninstallers of earlier runs in the temporary folder, found by one listing
// of it: only names of exactly that form, not this process's own, and only files. A copy that
// still runs cannot be deleted and stays; every failure is dropped.
void remove_moved_uninstallers(WindowsApi& system, const NativePath& temp);

}  // namespace tessaro
