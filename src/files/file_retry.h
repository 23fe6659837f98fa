#pragma once
// Renames and deletions of the setup's own files, patient with other processes.
//
// Virus scanners, search indexers and sync tools open a file for a moment right after it
// was written or touched. Meanwhile Windows refuses a rename or a delete with a sharing or
// lock violation, or with ERROR_ACCESS_DENIED while a deleted file is still open somewhere
// (delete pending). So a refused step is tried again after short pauses that grow, until
// the patience of the run is spent; a step that succeeds at once never waits.
//
// Users, archive extractors and sync tools also mark files read-only, which makes Windows
// refuse their deletion and a replacing rename onto them. The files handled here are the
// setup's own (named by its manifest, or under its staging or backup names): when the
// read-only attribute is what refuses the step, it is cleared, and only then.

#include <cstdint>
#include <functional>
#include <optional>

#include "system/file_system_api.h"
#include "system/process_api.h"
#include "system/run_log.h"
#include "system/run_progress.h"
#include "system/wide_string.h"

namespace tessaro {

// The most a run waits in total for files that other processes hold. A file held for two
// seconds does not fail a run.
inline constexpr std::uint32_t file_retry_patience_milliseconds = 4000;
// The first pause; each one after it is twice as long, up to the longest.
inline constexpr std::uint32_t file_retry_first_pause_milliseconds = 10;
inline constexpr std::uint32_t file_retry_longest_pause_milliseconds = 500;

// A refusal that means another process has the file open.
constexpr bool is_held_elsewhere(Win32Code code) {
  return code == win32_error::sharing_violation || code == win32_error::lock_violation;
}

enum class ReadOnlyCheck {
  Cleared,  // the file was read-only and is not any more
  Folder,   // a folder: no file operation will ever remove or replace it
  Other,    // not read-only, or its attributes could not be changed or read
};
// Clears the read-only attribute of the file at path when it has it; every other attribute
// stays. Called only after the attribute may have refused a step.
ReadOnlyCheck clear_read_only(FileSystemApi& files, const NativePath& path);

// A step that the user cancelled during one of its pauses fails with win32_error::cancelled.
class FileRetry {
 public:
  // Every pause and every failure left standing is noted in the run's log; the pauses are
  // those of the run's progress, which a cancel ends.
  FileRetry(FileSystemApi& files, ProcessApi& process, RunLog& log, RunProgress& progress = no_run_progress())
      : files_(files), process_(process), log_(log), progress_(progress) {}
  FileRetry(const FileRetry&) = delete;
  FileRetry& operator=(const FileRetry&) = delete;

  FileSystemApi& files() const { return files_; }
  RunLog& log() const { return log_; }
  RunProgress& progress() const { return progress_; }

  // DeleteFileW of a file of ours; with `first`, going on from a first attempt that was made
  // elsewhere (on another thread, see calls_on_threads.h) and gave that result. The patience
  // of the deletions in deletion.h, which every caller uses.
  Win32Result<> delete_file(const NativePath& path, std::optional<Win32Result<>> first = std::nullopt);
  // MoveFileExW without replacing; a name that is taken is a final answer. With `first`, going
  // on from a first attempt that was made elsewhere and gave that result.
  Win32Result<> move_file(const NativePath& from, const NativePath& to,
                          std::optional<Win32Result<>> first = std::nullopt);
  // MoveFileExW replacing a file of ours at `to`.
  Win32Result<> move_file_replace(const NativePath& from, const NativePath& to);
  // RemoveDirectoryW of a folder of ours, waiting while another process has it open.
  Win32Result<> remove_folder(const NativePath& path);

  // A step that a deletion of the file at path would meet as DeleteFileW does (another process
  // holding the file, its read-only attribute, a deletion pending), with the same patience; with
  // `first`, going on from a first attempt made elsewhere that gave that result.
  Win32Result<> as_patiently_as_deletion(const NativePath& path, const std::function<Win32Result<>()>& attempt,
                                         std::optional<Win32Result<>> first = std::nullopt) {
    return patiently(path, &path, attempt, std::move(first));
  }

  // Repeats attempt after a pause while it fails because another process has the file open
  // and the patience lasts; the result of the last attempt. With `first`, the first attempt
  // was made elsewhere and gave that result.
  template <class Attempt>
  auto while_held_elsewhere(Attempt attempt, std::optional<decltype(attempt())> first = std::nullopt)
      -> decltype(attempt()) {
    for (auto result = first ? std::move(*first) : attempt();; result = attempt()) {
      if (result || !is_held_elsewhere(result.error())) return result;
      const Pause paused = pause();
      if (paused == Pause::Cancelled) return decltype(attempt())(std::unexpect, win32_error::cancelled);
      if (paused == Pause::PatienceSpent) return result;
    }
  }

 private:
  enum class Pause { Waited, PatienceSpent, Cancelled };

  // Runs attempt until it succeeds or fails for good, or goes on from `first`; meanwhile the
  // progress says that it waits for `file`. `blocking` is the file whose read-only attribute
  // can be what refuses the step, if any.
  Win32Result<> patiently(const NativePath& file, const NativePath* blocking,
                          const std::function<Win32Result<>()>& attempt,
                          std::optional<Win32Result<>> first = std::nullopt);
  // Waits before the next try, unless the patience is spent or the user cancels meanwhile.
  Pause pause();

  FileSystemApi& files_;
  ProcessApi& process_;
  RunLog& log_;
  RunProgress& progress_;
  std::uint32_t waited_ = 0;
  std::uint32_t next_pause_ = file_retry_first_pause_milliseconds;
};

}  // namespace tessaro
