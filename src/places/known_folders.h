#pragma once
// The folders the shell names for the current user, and the install folder.

#include <cstdint>
#include <optional>
#include <string_view>

#include "errors/errors.h"
#include "system/result.h"
#include "system/shell_api.h"
#include "system/wide_string.h"

namespace tessaro {

// The install folder's name inside the user's program-files folder.
inline constexpr std::string_view install_folder_name = "tessaro";

// The folder's path exactly as the shell gives it. A failing HRESULT is an operating-system
// error with the HRESULT's bits; a success without a string is the I/O fault NoKnownFolder.
Result<NativePath, IoError> known_folder_path(ShellApi& shell, const Guid& id, std::uint32_t flags);

// The folder when it exists, none when the shell reports it missing (file or path not found):
// profile cleaners and roaming profiles remove the Start
// menu's folder, and then it holds no shortcut of ours. The folder is not created.
Result<std::optional<NativePath>, IoError> existing_known_folder_path(ShellApi& shell, const Guid& id);

// The user's program-files folder (created by the shell when missing) joined with
// "tessaro". The "tessaro" folder itself is not created here.
Result<NativePath, IoError> install_folder(ShellApi& shell);

// The same folder without creating or verifying anything, for a run that must not change
// the disk yet (the header of its log is written before the lock is taken).
Result<NativePath, IoError> planned_install_folder(ShellApi& shell);

}  // namespace tessaro
