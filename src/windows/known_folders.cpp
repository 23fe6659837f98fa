#include "windows/known_folders.h"

#include <string>

#include "windows/native_path.h"

namespace tessaro {

std::expected<NativePath, IoError> known_folder_path(ShellApi& shell, const Guid& id, std::uint32_t flags) {
  char16_t* path = nullptr;
  const HResult hr = shell.sh_get_known_folder_path(id, flags, &path);
  std::expected<NativePath, IoError> result = std::unexpected(IoError::with_message("no known folder"));
  if (failed(hr)) {
    result = std::unexpected(IoError::os(static_cast<std::uint32_t>(hr)));
  } else if (path != nullptr) {
    result = NativePath(path, std::char_traits<char16_t>::length(path));
  }
  // The shell's string goes back in every case, null included.
  shell.co_task_mem_free(path);
  return result;
}

std::expected<NativePath, IoError> install_folder(ShellApi& shell) {
  const std::expected<NativePath, IoError> parent = known_folder_path(shell, known_folder::user_program_files, kf_flag_create);
  if (!parent) return std::unexpected(parent.error());
  return join_path(*parent, install_folder_name);
}

}  // namespace tessaro
