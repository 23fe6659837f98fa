#include "install/file_swap.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <optional>
#include <utility>

#include "files/calls_on_threads.h"
#include "files/deletion.h"
#include "files/name_kind.h"
#include "files/staging_names.h"
#include "files/write_new_file.h"
#include "install/entry_folders.h"
#include "manifest/name_rules.h"
#include "system/result.h"
#include "text/native_path.h"
#include "text/wide_text.h"

namespace tessaro {
namespace {

// MoveFileExW without replacing answers ERROR_ALREADY_EXISTS for a taken name; some file
// systems answer ERROR_FILE_EXISTS.
bool name_taken(Win32Code code) { return code == win32_error::already_exists || code == win32_error::file_exists; }

}  // namespace

// With target missing, a backup that an earlier run left may be the only copy of what was
// installed, so it is deleted only once the move finds its name taken.
Result<bool, InstallError> move_aside(FileRetry& files, const NativePath& target, const NativePath& backup,
                                      std::optional<Win32Result<>> first) {
  bool cleared = false;
  for (;;) {
    const auto moved = files.move_file(target, backup, std::exchange(first, std::nullopt));
    if (moved) return true;
    if (is_not_found(moved.error())) return false;
    if (cleared || !name_taken(moved.error())) {
      return std::unexpected(widen<InstallError>(file_step_error(target, moved.error())));
    }
    if (auto removed = delete_patiently(files, backup); !removed) {
      return std::unexpected(widen<InstallError>(file_step_error(backup, removed.error())));
    }
    cleared = true;
  }
}

bool backup_is_folder(const FolderListing& listing, std::string_view name) {
  return listing.has_folder(name) || (!listing.has(name) && listing.has_folder(backup_name(name)));
}

Result<void, InstallError> remove_folder_backup(FileRetry& files, const NativePath& folder, const std::string& name,
                                                const OldInstallation& old) {
  const std::string backup = backup_name(name);
  const auto in_backup = [&](std::string_view rest) { return join_path(folder, backup + "/" + std::string(rest)); };
  for (const ManifestEntry& entry : old.entries) {
    const auto rest = path_below(entry.name, name);
    if (!rest) continue;
    for (const std::string& inner : {staging_name(*rest), backup_name(*rest), std::string(*rest)}) {
      const NativePath path = in_backup(inner);
      if (auto deleted = delete_patiently(files, path); !deleted) {
        return std::unexpected(widen<InstallError>(file_step_error(path, deleted.error())));
      }
    }
  }
  std::vector<std::string> inner_folders;
  for (const std::string& own : old.folders) {
    if (const auto rest = path_below(own, name)) inner_folders.emplace_back(*rest);
  }
  std::vector<NativePath> doomed;
  for (const std::string& rest : deepest_first(inner_folders)) doomed.push_back(in_backup(rest));
  doomed.push_back(join_path(folder, backup));
  for (const NativePath& path : doomed) {
    const auto removed = remove_folder_patiently(files, path, NameKind::Folder);
    if (!removed) return std::unexpected(widen<InstallError>(file_step_error(path, removed.error())));
    // Kept for what is not ours in it: the backup name is taken for good.
    if (path == doomed.back() && *removed == Deletion::NotOurs) {
      return std::unexpected(InstallError{FolderInTheWay{path}});
    }
  }
  return {};
}

namespace {

// How far the swap of one name has got.
struct NameSwap {
  enum class Step { MoveAside, MoveIn, Done };
  Step step = Step::MoveAside;
  // The result of the step's rename as a first attempt on another thread gave it, which the
  // run's thread goes on from.
  std::optional<Win32Result<>> first;
};

// The renames of one name, each tried once and without a pause, from any thread: whether they
// placed it. A name where a folder is or was moved aside is left to the run's thread untouched,
// and so is everything from the first rename that neither succeeds at once nor, moving the
// installed file aside, finds nothing there.
bool place_at_once(FileSystemApi& files, RunProgress& progress, const FolderListing& listing, const std::string& name,
                   SwapRecord& record, NameSwap& swap) {
  if (listing.has_folder(name) || listing.has_folder(backup_name(name))) return false;
  if (listing.has(name)) {
    auto moved = files.move_file(to_wide(record.target), to_wide(record.backup));
    if (!moved && !is_not_found(moved.error())) {
      swap.first = std::move(moved);
      return false;
    }
    record.moved_aside = moved.has_value();
    progress.steps_done(1);
  }
  swap.step = NameSwap::Step::MoveIn;
  progress.pass_point_of_no_return();
  auto placed = files.move_file(to_wide(record.staging), to_wide(record.target));
  if (!placed) {
    swap.first = std::move(placed);
    return false;
  }
  record.placed = true;
  progress.steps_done(1);
  swap.step = NameSwap::Step::Done;
  return true;
}

// Places one name patiently on the run's thread, going on from where place_at_once left it.
Result<void, InstallError> place(FileRetry& files, const NativePath& folder, const FolderListing& listing,
                                 const std::string& name, const OldInstallation& old, SwapRecord& record,
                                 NameSwap& swap) {
  if (swap.step == NameSwap::Step::MoveAside) {
    if (listing.has(name) && listing.has_folder(backup_name(name))) {
      // An interrupted run moved a folder aside and placed its file: that file is moved aside now.
      if (auto removed = remove_folder_backup(files, folder, name, old); !removed) {
        return std::unexpected(removed.error());
      }
    }
    if (listing.has(name)) {
      // Any failure to move the installed file aside fails the swap before the name is touched.
      const auto moved_aside = move_aside(files, record.target, record.backup, std::exchange(swap.first, std::nullopt));
      if (!moved_aside) return std::unexpected(moved_aside.error());
      files.progress().steps_done(1);
      record.moved_aside = *moved_aside;
    }
    swap.step = NameSwap::Step::MoveIn;
  }
  // Up to the first change of an installed name, which is this one, a cancel still counted.
  files.progress().pass_point_of_no_return();
  if (auto placed = files.move_file(record.staging, record.target, std::exchange(swap.first, std::nullopt)); !placed) {
    return std::unexpected(widen<InstallError>(file_step_error(record.staging, placed.error())));
  }
  record.placed = true;
  files.progress().steps_done(1);
  swap.step = NameSwap::Step::Done;
  return {};
}

// The backups that a swap of names over the listed folder may leave: one for each name that
// was installed or had a backup already.
std::vector<std::string> possible_backups(const FolderListing& listing, std::span<const std::string> names) {
  std::vector<std::string> backups;
  for (const std::string& name : names) {
    std::string backup = backup_name(name);
    if (listing.has(name) || listing.has(backup)) backups.push_back(std::move(backup));
  }
  return backups;
}

// The renames of a name's swap (moved aside when installed, then the staged file moved in) and
// the deletion of its backup.
std::uint64_t steps_of_name(const FolderListing& listing, const std::string& name) {
  const bool installed = listing.has(name);
  return (installed ? 1 : 0) + 1 + (installed || listing.has(backup_name(name)) ? 1 : 0);
}

// The three names of a dropped entry that remove_stale_files deletes.
constexpr std::uint64_t names_per_stale_file = 3;

}  // namespace

StepError file_step_error(const NativePath& path, Win32Code code) {
  if (code == win32_error::cancelled) return Cancelled{};
  if (!is_held_elsewhere(code)) return IoError::os(code);
  return FileInUse{path, {}};
}

Result<SwapRecords, InstallError> swap_in(FileRetry& files, ThreadApi& threads, const NativePath& folder,
                                          const FolderListing& listing, std::span<const std::string> names,
                                          const OldInstallation& old) {
  if (files.progress().cancel_requested()) return std::unexpected(Cancelled{});
  SwapRecords all;
  all.reserve(names.size());
  for (const std::string& name : names) {
    all.push_back({.target = join_path(folder, name),
                   .staging = join_path(folder, staging_name(name)),
                   .backup = join_path(folder, backup_name(name)),
                   .folder = backup_is_folder(listing, name)});
  }
  std::vector<NameSwap> swaps(names.size());
  std::atomic<bool> stopped = false;
  run_calls_on_threads(threads, names.size(), [&](std::size_t i) {
    if (!stopped && !place_at_once(files.files(), files.progress(), listing, names[i], all[i], swaps[i])) {
      stopped = true;
    }
  });
  std::optional<InstallError> failure;
  for (std::size_t i = 0; i < names.size() && !failure; ++i) {
    if (swaps[i].step == NameSwap::Step::Done) continue;
    if (auto placed = place(files, folder, listing, names[i], old, all[i], swaps[i]); !placed) {
      failure = std::move(placed.error());
    }
  }
  // The names the swap has begun to place, in their order: those past moving aside.
  SwapRecords records;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (swaps[i].step != NameSwap::Step::MoveAside) records.push_back(std::move(all[i]));
  }
  if (failure) {
    roll_back(files, records);
    return std::unexpected(std::move(*failure));
  }
  return records;
}

void roll_back(FileRetry& files, const SwapRecords& records) {
  files.log().note("rolled back", "the files placed so far go back to what stood there before");
  for (auto record = records.rbegin(); record != records.rend(); ++record) {
    // Nothing moved and nothing placed: whatever stands at the name was never touched.
    if (!record->moved_aside && !record->placed) continue;
    if (record->folder) {
      // A folder is never renamed over anything: the placed file goes first.
      if (record->placed) delete_if_possible(files, record->target);
      (void)files.move_file(record->backup, record->target);
      continue;
    }
    const auto restored = files.move_file_replace(record->backup, record->target);
    if (restored) continue;
    if (!record->moved_aside) {
      // No backup, and none was made: nothing stood at the name before, so the placed file goes.
      if (is_not_found(restored.error())) delete_if_possible(files, record->target);
    } else if (!record->placed) {
      // The installed file is stuck under its backup name: a complete new file is better at the
      // name than none, and the next run puts it right.
      (void)files.move_file(record->staging, record->target);
    }
  }
}

void discard_staged(FileRetry& files, const NativePath& folder, std::span<const std::string> names) {
  for (const std::string& name : names) delete_if_possible(files, join_path(folder, staging_name(name)));
}

Result<void, InstallError> commit_manifest(FileRetry& files, const NativePath& folder, std::string_view text) {
  const NativePath staging = join_path(folder, staging_name(manifest_file_name));
  // The write deletes a leftover itself, but without waiting for a holder.
  if (auto removed = delete_patiently(files, staging); !removed) {
    return std::unexpected(widen<InstallError>(file_step_error(staging, removed.error())));
  }
  if (auto written = write_new_file(files.files(), staging, std::as_bytes(std::span(text))); !written) {
    return std::unexpected(written.error());
  }
  const NativePath manifest = join_path(folder, manifest_file_name);
  if (auto renamed = files.move_file_replace(staging, manifest); !renamed) {
    return std::unexpected(widen<InstallError>(file_step_error(manifest, renamed.error())));
  }
  return {};
}

std::uint64_t swap_and_cleanup_steps(const FolderListing& listing, std::span<const std::string> names,
                                     std::size_t dropped) {
  std::uint64_t steps = dropped * names_per_stale_file;
  for (const std::string& name : names) steps += steps_of_name(listing, name);
  return steps;
}

std::uint64_t steps_an_unchanged_file_skips(const FolderListing& listing, const std::string& name) {
  // It keeps its file and is never moved; only a backup that an earlier run left beside it goes.
  return steps_of_name(listing, name) - (listing.has(backup_name(name)) ? 1 : 0);
}

void remove_backups(FileRetry& files, ThreadApi& threads, const NativePath& folder, const FolderListing& listing,
                    std::span<const std::string> names) {
  std::vector<NativePath> backups;
  for (const std::string& backup : possible_backups(listing, names)) backups.push_back(join_path(folder, backup));
  delete_all_if_possible(files, threads, backups);
  files.progress().steps_done(backups.size());
}

std::vector<ManifestEntry> dropped_entries(std::span<const ManifestEntry> old_entries,
                                           std::span<const std::string> new_names) {
  const PathSet kept(new_names);
  std::vector<ManifestEntry> dropped;
  for (const ManifestEntry& entry : old_entries) {
    if (!kept.contains(entry.name)) dropped.push_back(entry);
  }
  return dropped;
}

std::vector<ManifestEntry> remove_stale_files(FileRetry& files, ThreadApi& threads, const NativePath& folder,
                                              const FolderListing& listing, std::span<const ManifestEntry> old_entries,
                                              std::span<const std::string> new_names,
                                              std::span<const std::string> own_folders) {
  const std::vector<ManifestEntry> dropped = dropped_entries(old_entries, new_names);
  std::vector<std::string> doomed;
  std::vector<std::size_t> entry_of;  // per doomed name, its entry in `dropped`
  for (std::size_t e = 0; e < dropped.size(); ++e) {
    const std::string& name = dropped[e].name;
    doomed.insert(doomed.end(), {staging_name(name), backup_name(name)});
    if (!contains_path(own_folders, name)) doomed.push_back(name);
    entry_of.resize(doomed.size(), e);
  }
  // A link or a folder at one of the names is not ours: it stays, and the manifest forgets it.
  const std::vector<NameKind> kinds = ListedNames(files.files(), folder, listing).kinds(doomed, threads);
  std::vector<NativePath> paths;
  for (const std::string& name : doomed) paths.push_back(join_path(folder, name));
  const std::vector<DeletionResult> deleted = delete_all_patiently(files, threads, paths, kinds);
  std::vector<char> left(dropped.size());
  for (std::size_t i = 0; i < doomed.size(); ++i) {
    if (!deleted[i]) left[entry_of[i]] = 1;
  }
  files.progress().steps_done(names_per_stale_file * dropped.size());
  std::vector<ManifestEntry> still_there;
  for (std::size_t e = 0; e < dropped.size(); ++e) {
    if (left[e] != 0) still_there.push_back(dropped[e]);
  }
  return still_there;
}

}  // namespace tessaro
