#pragma once
// The Start-menu shortcut to the installed client.

#include <string>

#include "errors/errors.h"
#include "system/com_api.h"
#include "system/result.h"
#include "system/wide_string.h"

namespace tessaro {

// What the shortcut holds; nothing else is set (no arguments, working folder, icon,
// hotkey or show command).
struct ShortcutContent {
  NativePath target;              // the installed client program
  std::string description;        // UTF-8, in the user's language
  std::string app_user_model_id;  // the application identifier
};

// Writes the link file (replacing one of that name) with its target, description and
// application user model id, in a single-threaded apartment entered and left here, and reads it
// back: a link whose target is not the program's path (compared as the file system compares
// names) is the I/O fault ShortcutLeadsElsewhere.
// A failing HRESULT is an operating-system error with the HRESULT's bits; a success that
// hands out no interface is the I/O fault NoInterface.
Result<void, IoError> create_shortcut(ComApi& com, const NativePath& link, const ShortcutContent& shortcut);

}  // namespace tessaro
