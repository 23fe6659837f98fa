#include "files/file_retry.h"

#include <algorithm>

#include "errors/errors.h"
#include "text/native_path.h"
#include "text/wide_text.h"

namespace tessaro {

ReadOnlyCheck clear_read_only(FileSystemApi& files, const NativePath& path) {
  const WideString wide = to_wide(path);
  const auto attributes = files.get_file_attributes(wide);
  if (!attributes) return ReadOnlyCheck::Other;
  if ((*attributes & file_attribute::directory) != 0) return ReadOnlyCheck::Folder;
  if ((*attributes & file_attribute::read_only) == 0) return ReadOnlyCheck::Other;
  // FILE_ATTRIBUTE_NORMAL is valid only alone, and stands for "no attribute".
  std::uint32_t rest = *attributes & ~(file_attribute::read_only | file_attribute::normal);
  if (rest == 0) rest = file_attribute::normal;
  return files.set_file_attributes(wide, rest) ? ReadOnlyCheck::Cleared : ReadOnlyCheck::Other;
}

Win32Result<> FileRetry::delete_file(const NativePath& path, std::optional<Win32Result<>> first) {
  return patiently(
      path, &path, [&] { return files_.delete_file(to_wide(path)); }, first);
}

Win32Result<> FileRetry::move_file(const NativePath& from, const NativePath& to, std::optional<Win32Result<>> first) {
  // A read-only source renames; the target must be free, so no attribute stands in the way.
  return patiently(
      from, nullptr, [&] { return files_.move_file(to_wide(from), to_wide(to)); }, std::move(first));
}

Win32Result<> FileRetry::move_file_replace(const NativePath& from, const NativePath& to) {
  return patiently(to, &to, [&] { return files_.move_file_replace(to_wide(from), to_wide(to)); });
}

Win32Result<> FileRetry::remove_folder(const NativePath& path) {
  return while_held_elsewhere([&] { return files_.remove_directory(to_wide(path)); });
}

Win32Result<> FileRetry::patiently(const NativePath& file, const NativePath* blocking,
                                   const std::function<Win32Result<>()>& attempt, std::optional<Win32Result<>> first) {
  WaitNotice wait(progress_);
  bool examined = false;
  for (auto result = first ? *first : attempt();; result = attempt()) {
    if (result) return result;
    const Win32Code code = result.error();
    if (code == win32_error::access_denied && blocking != nullptr && !examined) {
      examined = true;
      const ReadOnlyCheck check = clear_read_only(files_, *blocking);
      if (check == ReadOnlyCheck::Folder) return result;
      if (check == ReadOnlyCheck::Cleared) continue;
    } else if (code != win32_error::access_denied && !is_held_elsewhere(code)) {
      return result;
    }
    wait.say({WaitingFor::Kind::File, from_wide_lossy(final_component(file).value_or(file))});
    const Pause paused = pause();
    if (paused == Pause::Cancelled) return std::unexpected(win32_error::cancelled);
    if (paused == Pause::PatienceSpent) return result;
  }
}

FileRetry::Pause FileRetry::pause() {
  const std::uint32_t pause = std::min(next_pause_, file_retry_patience_milliseconds - waited_);
  if (pause == 0) {
    log_.note("given up", "other processes held files for " + std::to_string(waited_) + " ms in all");
    return Pause::PatienceSpent;
  }
  log_.note("retry", "after a pause of " + std::to_string(pause) + " ms");
  if (progress_.pause(process_, pause)) {
    log_.note("cancelled", "by the user while other processes held a file");
    return Pause::Cancelled;
  }
  waited_ += pause;
  next_pause_ = std::min(next_pause_ * 2, file_retry_longest_pause_milliseconds);
  return Pause::Waited;
}

}  // namespace tessaro
