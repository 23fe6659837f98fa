#pragma once
// Removing an installation by its manifest.

#include <optional>
#include <string>

#include "errors/errors.h"
#include "install/install.h"
#include "system/result.h"
#include "system/windows_api.h"
#include "ui/ui.h"

namespace tessaro {

// The running uninstaller: its own path and the folder it runs in.
struct RunningUninstaller {
  NativePath path;
  NativePath folder;
};

// The texts that an uninstall shows, in the user's language, which the driver makes.
struct UninstallTexts {
  std::string confirm_question;  // names the folder of the user's data, which stays
  std::string progress_line;
  std::string closing_question;  // asked before the running program is closed
};

// Where the client keeps the user's hosts, keys and settings; none when LOCALAPPDATA is not set.
std::optional<NativePath> user_data_folder(ProcessApi& process);
// That folder as the messages show it; empty when LOCALAPPDATA is not set.
std::string user_data_text(ProcessApi& process);

// Removes the installation of `app` in the uninstaller's folder by its manifest, after the user
// agreed through `ui`: the files with their leftover staging and backup names, the shortcut, the
// registrations that point to this installation, the manifest, then the uninstaller moves
// itself away and the folder goes when it is empty. Runs under the setup's single-instance
// lock; shows nothing but its questions. After the user agreed it reports to system.progress,
// and a cancel while the running program closes ends it as Cancelled with nothing removed.
Result<void, UninstallError> uninstall(WindowsApi& system, Ui& ui, const UninstallTexts& texts, const AppInfo& app,
                                       const RunningUninstaller& self);

}  // namespace tessaro
