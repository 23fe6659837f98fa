#include "places/known_folders.h"

#include <string>

#include "system/result.h"
#include "text/native_path.h"

namespace tessaro {
namespace {

// The shell verifies a folder it does not create: a missing one fails with the HRESULT of
// ERROR_FILE_NOT_FOUND (Windows) or of ERROR_PATH_NOT_FOUND (Wine).
bool means_missing_folder(const IoError& error) {
  const auto* os = std::get_if<OsError>(&error.cause);
  return os != nullptr && (os->code == static_cast<std::uint32_t>(hresult::file_not_found) ||
                           os->code == static_cast<std::uint32_t>(hresult::path_not_found));
}

Result<NativePath, IoError> install_folder_with(ShellApi& shell, std::uint32_t flags) {
  const Result<NativePath, IoError> parent = known_folder_path(shell, known_folder::user_program_files, flags);
  if (!parent) return std::unexpected(parent.error());
  return join_path(*parent, install_folder_name);
}

}  // namespace

Result<NativePath, IoError> known_folder_path(ShellApi& shell, const Guid& id, std::uint32_t flags) {
  char16_t* path = nullptr;
  const HResult hr = shell.sh_get_known_folder_path(id, flags, &path);
  Result<NativePath, IoError> result = std::unexpected(IoError::fault(IoFault::NoKnownFolder));
  if (failed(hr)) {
    result = std::unexpected(IoError::os(static_cast<std::uint32_t>(hr)));
  } else if (path != nullptr) {
    result = NativePath(path, std::char_traits<char16_t>::length(path));
  }
  // The shell's string goes back in every case, null included.
  shell.co_task_mem_free(path);
  return result;
}

Result<std::optional<NativePath>, IoError> existing_known_folder_path(ShellApi& shell, const Guid& id) {
  auto folder = known_folder_path(shell, id, 0);
  if (folder) return std::move(*folder);
  if (means_missing_folder(folder.error())) return std::nullopt;
  return std::unexpected(folder.error());
}

Result<NativePath, IoError> install_folder(ShellApi& shell) { return install_folder_with(shell, kf_flag_create); }

Result<NativePath, IoError> planned_install_folder(ShellApi& shell) {
  return install_folder_with(shell, kf_flag_dont_verify);
}

}  // namespace tessaro
