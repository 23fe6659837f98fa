#pragma once

#include "messages/catalogue.h"
#include "messages/ui.h"
#include "system/windows_api.h"

namespace tessaro {

// Removes the installation in the folder of the running program by its manifest and returns
// the exit code: 0, 1, 3 or 6. Runs under the setup's single-instance lock.
int run_uninstall(WindowsApi& system, Ui& ui, Lang lang);

}  // namespace tessaro
