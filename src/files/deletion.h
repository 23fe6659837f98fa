#pragma once
// Every deletion of the setup's own files, with one contract.
//
// Each result says what became of the name: Deleted; Missing (any of the not-found answers,
// before or during the deletion); NotOurs (a folder or a link stands there: it stays, with what
// it holds or points to, and the log notes it); or the error that kept the file, which is
// win32_error::cancelled when the user cancelled during a pause.
//
// A deletion is patient when it goes through FileRetry: it waits while another process holds
// the file and clears the read-only attribute when that is what refuses it. Many files are
// deleted with their first attempts on several threads at once (calls_on_threads.h), and only
// those that have to wait go on afterwards, one after another in their order, on the calling
// thread. A deletion that nothing waits on notes a file that stays in the log (note_if_kept).

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "files/file_retry.h"
#include "files/name_kind.h"
#include "system/file_system_api.h"
#include "system/result.h"
#include "system/run_log.h"
#include "system/thread_api.h"
#include "system/wide_string.h"

namespace tessaro {

enum class Deletion { Deleted, Missing, NotOurs };
using DeletionResult = Win32Result<Deletion>;

// One file, patiently, of the kind that the caller found at path (a File is not asked again). With `first`,
// going on from a first attempt made elsewhere that gave that result.
[[nodiscard]] DeletionResult delete_patiently(FileRetry& files, const NativePath& path, NameKind kind = NameKind::File,
                                              std::optional<Win32Result<>> first = std::nullopt);

// One folder of ours, patiently, once it is empty, of the kind that the caller found at path.
// A folder that still holds what is not ours, or a file that took its name, is NotOurs and
// stays (kept, the log notes); so does a link, which is never followed.
[[nodiscard]] DeletionResult remove_folder_patiently(FileRetry& files, const NativePath& path, NameKind kind);

// Many files of ours, patiently, of the kinds that the caller found at their paths, or, without
// kinds, at names that nothing but the setup writes (backups), which are not asked what they are.
// The first attempts run on several threads at once. The result for each.
[[nodiscard]] std::vector<DeletionResult> delete_all_patiently(FileRetry& files, ThreadApi& threads,
                                                               std::span<const NativePath> paths,
                                                               std::span<const NameKind> kinds = {});

// A file that could not be marked for deletion, and the error that refused it.
struct UndeletableFile {
  NativePath path;
  Win32Code code;
  friend bool operator==(const UndeletableFile&, const UndeletableFile&) = default;
};

// The files at the names of a listed folder, all of them or none: each is opened for deletion,
// asked where it leads (one that leads elsewhere is a link, stays unmarked and is NotOurs) and
// marked to go when its handle closes, several at once; what refuses goes on patiently as a
// deletion would. Only when every file is marked are the handles closed, and the files go. When
// one cannot be marked, every mark is cleared again and nothing is deleted; the error names the
// first such file in their order. A name that is missing counts as deleted.
[[nodiscard]] Result<void, UndeletableFile> delete_all_or_none(FileRetry& files, ThreadApi& threads, ListedNames& names,
                                                               std::span<const std::string> listed);

// One file at once, for a caller that keeps the answer (a running program may hold the file):
// no pause, but a read-only attribute that refuses the deletion is cleared and the deletion
// tried once more.
[[nodiscard]] DeletionResult delete_at_once(FileSystemApi& files, const NativePath& path);

// One DeleteFileW and nothing more, for a cleanup that a patient one finishes or that may leave
// the file behind.
[[nodiscard]] DeletionResult delete_once(FileSystemApi& files, const NativePath& path);

// For a deletion that nothing waits on: notes a file that stays (any result but Deleted,
// Missing or NotOurs) in the log.
void note_if_kept(RunLog& log, const NativePath& path, const DeletionResult& deleted);

// One file patiently, or many with their first attempts on threads, noting what stays.
void delete_if_possible(FileRetry& files, const NativePath& path);
void delete_all_if_possible(FileRetry& files, ThreadApi& threads, std::span<const NativePath> paths);

}  // namespace tessaro
