#pragma once

#include "driver/exit_code.h"
#include "install/install.h"
#include "messages/catalogue.h"
#include "system/windows_api.h"
#include "ui/ui.h"

namespace tessaro {

// Removes the installation of `app` in the folder of the running program and reports the
// outcome: success, failed, cancelled or still running. Runs under the setup's single-instance
// lock.
ExitCode run_uninstall(WindowsApi& system, Ui& ui, Lang lang, const AppInfo& app);

}  // namespace tessaro
