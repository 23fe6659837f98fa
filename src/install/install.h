#pragma once
// One whole installation for the current user: first install, update or reinstall.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "errors/errors.h"
#include "files/file_retry.h"
#include "manifest/manifest.h"
#include "payload/payload.h"
#include "system/result.h"
#include "system/windows_api.h"
#include "ui/ui.h"

namespace tessaro {

// The product facts fixed at build time that the driver hands to the install.
struct AppInfo {
  std::string id;            // names the uninstall entry; the shortcut's application user model id
  std::string display_name;  // the shortcut's name, the URL protocol's description
  std::string version;       // the setup's own version
  std::string publisher;
};

// The texts that an install shows or stores, in the user's language. The driver makes them, so
// the install knows no language.
struct InstallTexts {
  // The progress line, given the version of the installation found (none for a first install):
  // the same version is a reinstall, any other an update from it.
  std::function<std::string(const std::optional<std::string>& installed)> progress_line;
  std::string shortcut_description;
  std::string closing_question;  // asked before the running program is closed
};

// The manifest file of the folder; waits while another process holds it, and logs why a file
// that is there is not used. Any other failure to read it is an error: unreadable is not absent.
Result<ManifestFile, UnreadableManifest> read_manifest_patiently(FileRetry& files, const NativePath& folder);

// Stages the entries, swaps them into the install folder as one transaction, records them in
// the manifest and registers the installation. Shows nothing itself: only closing the running
// program may ask the user through `ui`. Once it has decided to go ahead it reports to
// system.progress, and a cancel that comes before the first installed file changes rolls
// the install back as a failure would, ending as Cancelled.
Result<void, InstallError> install(WindowsApi& system, Ui& ui, const InstallTexts& texts, const AppInfo& app,
                                   const Payload& payload);

}  // namespace tessaro
