#pragma once
// Where a run's log may go: nowhere that a file of the installation is, or will be.

#include "driver/request.h"
#include "errors/errors.h"
#include "system/result.h"
#include "system/windows_api.h"

namespace tessaro {

// The folder that the request works on: of an install, the one the shell names (nothing is
// created or checked); of an uninstall, the running program's.
Result<NativePath, IoError> request_folder(WindowsApi& system, const Request& request);

// Whether a log at `path` would replace or shadow a file of the installation: a path inside
// the install folder (the shell's, and an uninstall's own) or the folder itself, the running
// setup or uninstaller, or the Start-menu shortcut. The log is made before the run changes
// anything and is held open to its end, so such a path would turn that file into log text and
// then keep the run from replacing it.
bool log_takes_an_installation_place(WindowsApi& system, const Request& request, const NativePath& path);

}  // namespace tessaro
