#include "files/deletion.h"

#include "errors/errors.h"
#include "files/calls_on_threads.h"
#include "system/result.h"
#include "text/native_path.h"
#include "text/wide_text.h"

namespace tessaro {
namespace {

DeletionResult as_deletion(const Win32Result<>& deleted) {
  if (deleted) return Deletion::Deleted;
  if (is_not_found(deleted.error())) return Deletion::Missing;
  return std::unexpected(deleted.error());
}

// The handle of a file opened for deletion and marked; none for a link, which stays unmarked.
using Mark = Win32Result<std::optional<FileHandle>>;

Mark open_and_mark(FileSystemApi& files, const ListedNames& names, const NativePath& name) {
  const auto leads_elsewhere = [&](const NativePath& found) { return names.lies_elsewhere(found, name); };
  return files.open_marked_for_deletion(to_wide(join_path(names.folder(), name)), leads_elsewhere);
}

// A mark whose first attempt failed, tried again as patiently as a deletion.
Mark mark_patiently(FileRetry& files, const ListedNames& names, const NativePath& name, Win32Code first) {
  Mark mark = std::unexpected(first);
  const auto settled = files.as_patiently_as_deletion(
      join_path(names.folder(), name),
      [&]() -> Win32Result<> {
        mark = open_and_mark(files.files(), names, name);
        return mark ? Win32Result<>{} : std::unexpected(mark.error());
      },
      std::unexpected(first));
  return settled ? mark : Mark(std::unexpect, settled.error());
}

}  // namespace

// The marked files of one deletion, all or none: closing the handles deletes them once the
// deletion is decided; otherwise, also when the runtime throws on the way, every mark is taken
// back first.
class MarkedFiles {
 public:
  MarkedFiles(FileRetry& files, const ListedNames& names, std::span<const std::string> listed)
      : files_(files), names_(names), listed_(listed), marks_(listed.size()) {}
  MarkedFiles(const MarkedFiles&) = delete;
  MarkedFiles& operator=(const MarkedFiles&) = delete;
  ~MarkedFiles() {
    for (std::size_t i = 0; i < marks_.size(); ++i) {
      if (!marks_[i] || !*marks_[i]) continue;
      if (!decided_ && !files_.files().set_delete_on_close(**marks_[i], false)) {
        files_.log().note("failed", from_wide_lossy(path(i)) + " keeps its deletion mark and goes");
      }
      files_.files().close_file(**marks_[i]);
    }
  }

  // The first attempts, several at once.
  void mark_at_once(ThreadApi& threads) {
    run_calls_on_threads(threads, marks_.size(), [&](std::size_t i) {
      marks_[i] = open_and_mark(files_.files(), names_, native_relative_path(listed_[i]));
    });
  }
  // What refused its first attempt, patiently, in order: the first file that stays unmarked.
  std::optional<UndeletableFile> mark_the_rest() {
    for (std::size_t i = 0; i < marks_.size(); ++i) {
      if (marks_[i] || is_not_found(marks_[i].error())) continue;
      marks_[i] = mark_patiently(files_, names_, native_relative_path(listed_[i]), marks_[i].error());
      if (!marks_[i] && !is_not_found(marks_[i].error())) return UndeletableFile{path(i), marks_[i].error()};
    }
    for (std::size_t i = 0; i < marks_.size(); ++i) {
      if (marks_[i] && !*marks_[i]) (void)left_alone(files_.log(), NameKind::Link, path(i));
    }
    return std::nullopt;
  }
  void decide() { decided_ = true; }

 private:
  NativePath path(std::size_t i) const { return join_path(names_.folder(), listed_[i]); }

  FileRetry& files_;
  const ListedNames& names_;
  std::span<const std::string> listed_;
  std::vector<Mark> marks_;
  bool decided_ = false;
};

Result<void, UndeletableFile> delete_all_or_none(FileRetry& files, ThreadApi& threads, ListedNames& names,
                                                 std::span<const std::string> listed) {
  if (listed.empty()) return {};
  // Asked here, before the threads start, so that they only read it.
  (void)names.canonical_folder();
  MarkedFiles marked(files, names, listed);
  marked.mark_at_once(threads);
  if (const auto kept = marked.mark_the_rest()) {
    files.log().note("kept", "every file, since " + from_wide_lossy(kept->path) + " cannot be deleted");
    return std::unexpected(*kept);
  }
  marked.decide();
  return {};
}

DeletionResult delete_patiently(FileRetry& files, const NativePath& path, NameKind kind,
                                std::optional<Win32Result<>> first) {
  if (kind == NameKind::Missing) return Deletion::Missing;
  if (left_alone(files.log(), kind, path)) return Deletion::NotOurs;
  return as_deletion(files.delete_file(path, std::move(first)));
}

DeletionResult remove_folder_patiently(FileRetry& files, const NativePath& path, NameKind kind) {
  if (kind == NameKind::Missing) return Deletion::Missing;
  if (kind == NameKind::Link) {
    files.log().note("left alone", from_wide_lossy(path) + " is a link, not the setup's");
    return Deletion::NotOurs;
  }
  const auto removed = files.remove_folder(path);
  if (!removed && removed.error() == win32_error::dir_not_empty) {
    files.log().note("kept", from_wide_lossy(path) + " holds files that are not the installation's");
    return Deletion::NotOurs;
  }
  if (!removed && removed.error() == win32_error::directory) {
    files.log().note("kept", from_wide_lossy(path) + " is a file that is not the installation's");
    return Deletion::NotOurs;
  }
  return as_deletion(removed);
}

std::vector<DeletionResult> delete_all_patiently(FileRetry& files, ThreadApi& threads,
                                                 std::span<const NativePath> paths, std::span<const NameKind> kinds) {
  const auto kind = [&](std::size_t i) { return kinds.empty() ? NameKind::File : kinds[i]; };
  std::vector<std::optional<Win32Result<>>> first(paths.size());
  run_calls_on_threads(threads, paths.size(), [&](std::size_t i) {
    if (kind(i) == NameKind::File) first[i] = files.files().delete_file(to_wide(paths[i]));
  });
  std::vector<DeletionResult> results;
  results.reserve(paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    results.push_back(delete_patiently(files, paths[i], kind(i), std::move(first[i])));
  }
  return results;
}

DeletionResult delete_at_once(FileSystemApi& files, const NativePath& path) {
  auto deleted = files.delete_file(to_wide(path));
  if (!deleted && deleted.error() == win32_error::access_denied &&
      clear_read_only(files, path) == ReadOnlyCheck::Cleared) {
    deleted = files.delete_file(to_wide(path));
  }
  return as_deletion(deleted);
}

DeletionResult delete_once(FileSystemApi& files, const NativePath& path) {
  return as_deletion(files.delete_file(to_wide(path)));
}

void note_if_kept(RunLog& log, const NativePath& path, const DeletionResult& deleted) {
  if (!deleted) log.note("ignored", from_wide_lossy(path) + " stays");
}

void delete_if_possible(FileRetry& files, const NativePath& path) {
  note_if_kept(files.log(), path, delete_patiently(files, path));
}

void delete_all_if_possible(FileRetry& files, ThreadApi& threads, std::span<const NativePath> paths) {
  const std::vector<DeletionResult> deleted = delete_all_patiently(files, threads, paths);
  for (std::size_t i = 0; i < paths.size(); ++i) note_if_kept(files.log(), paths[i], deleted[i]);
}

}  // namespace tessaro
