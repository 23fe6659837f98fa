#pragma once
// Moving staged files into place inside the install folder, and the cleanups after.
//
// Installed files are only ever replaced by renames, so an installed name holds either
// its complete old content, nothing, or its complete new content at every moment. Every
// rename and deletion here waits for files that other processes hold for a moment and
// clears the read-only attribute of the setup's own files when it stands in the way
// (FileRetry, files/deletion.h).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "errors/errors.h"
#include "files/file_retry.h"
#include "files/folder_listing.h"
#include "manifest/manifest.h"
#include "system/result.h"
#include "system/thread_api.h"
#include "system/wide_string.h"

namespace tessaro {

// The error of a file step that failed on path: a cancel during its pauses is Cancelled,
// another process still holding the file is FileInUse with the path (who holds it is asked
// later, see name_holders); anything else is the system's error.
StepError file_step_error(const NativePath& path, Win32Code code);

// One name that swap_in has begun to place.
struct SwapRecord {
  NativePath target;         // the installed name
  NativePath staging;        // its staging name
  NativePath backup;         // its backup name
  bool moved_aside = false;  // the installed file was renamed to backup
  bool placed = false;       // the staged file was renamed onto target
  bool folder = false;       // what stands under the backup name is a folder of the installation
  friend bool operator==(const SwapRecord&, const SwapRecord&) = default;
};
using SwapRecords = std::vector<SwapRecord>;

// What the old installation's manifest names: a folder of its own that a new file takes the
// place of is moved aside whole, like a file, and its backup is removed whole (by
// remove_folder_backup, not remove_backups), by the names in it that the manifest gives.
struct OldInstallation {
  std::span<const ManifestEntry> entries;
  std::span<const std::string> folders;
};

// Whether what the swap moves aside, or finds moved aside by an interrupted run, under the
// name's backup name is a folder.
bool backup_is_folder(const FolderListing& listing, std::string_view name);

// Moves the installed file or folder at target to backup; whether there was one. Only "not
// found" means that nothing is installed under the name. A file that an earlier run left under
// the backup name is deleted first, and only when target holds something to take its place.
// With `first`, going on from a first attempt of the move made elsewhere that gave that result.
Result<bool, InstallError> move_aside(FileRetry& files, const NativePath& target, const NativePath& backup,
                                      std::optional<Win32Result<>> first = std::nullopt);

// Removes the backup of a folder of the installation at name: the files the manifest names in
// it, under their own, staging and backup names, then its folders, deepest first, then itself.
// What is not the installation's stays, and with it the folders around it.
Result<void, InstallError> remove_folder_backup(FileRetry& files, const NativePath& folder, const std::string& name,
                                                const OldInstallation& old);

// Puts each name's staged file in place of the installed one, keeping the installed one under
// its backup name; a folder of the installation at a name is moved aside the same way, and a
// folder backup that an interrupted run left beside the file it placed is removed first (by
// what `old` names in it). A name that the listing of the folder shows free is not moved aside;
// for a listed one only a not-found answer means that nothing is installed under it. The staged
// file never replaces anything: a file that appeared meanwhile fails the swap. When
// a step fails, everything placed so far is put back (last to first) and the first error is
// returned; staging files not reached are left for discard_staged. On success the records
// stay with the caller, which can still roll the swap back. A cancel counts up to the first
// change of an installed name and then no more.
//
// The names are independent of each other, so their renames are first tried on several threads
// (calls_on_threads.h): in a large folder each rename costs a scan of the folder under Wine. Up
// to the first name whose rename does not succeed at once (or is a folder's), and from there on
// everything, goes on in the names' order on the run's thread, patiently; with one processor the
// calls are exactly those of placing one name after another.
Result<SwapRecords, InstallError> swap_in(FileRetry& files, ThreadApi& threads, const NativePath& folder,
                                          const FolderListing& listing, std::span<const std::string> names,
                                          const OldInstallation& old = {});

// Puts back, last to first, what the records say stood at each name: one replacing rename of
// the backup onto the name, or, where nothing stood there, the deletion of the placed file.
// A backup that an interrupted run left at a name with nothing installed is put back too: it
// is the last content of that name. Nothing can be reported: a backup that cannot be renamed
// back stays under its backup name, and the name gets the new file rather than nothing.
void roll_back(FileRetry& files, const SwapRecords& records);

// The renames of swap_in and the deletions of remove_backups and remove_stale_files, which
// report each as a step of the run's progress, for a swap of names over the listed folder
// that drops `dropped` entries of the old installation.
std::uint64_t swap_and_cleanup_steps(const FolderListing& listing, std::span<const std::string> names,
                                     std::size_t dropped);
// Of those, the steps that a name whose installed file already holds its entry does not take.
std::uint64_t steps_an_unchanged_file_skips(const FolderListing& listing, const std::string& name);

// Deletes each name's staging file; never fails.
void discard_staged(FileRetry& files, const NativePath& folder, std::span<const std::string> names);

// Writes the manifest text under its staging name and renames it over the manifest, so the
// old manifest is either kept whole or replaced whole.
Result<void, InstallError> commit_manifest(FileRetry& files, const NativePath& folder, std::string_view text);

// Deletes each name's backup file after a swap: those of the names that held a file when the
// folder was listed, and those that an earlier run left, several at once. Never fails.
void remove_backups(FileRetry& files, ThreadApi& threads, const NativePath& folder, const FolderListing& listing,
                    std::span<const std::string> names);

// The old manifest's entries that no new name equals (in any letter case), in
// manifest order.
std::vector<ManifestEntry> dropped_entries(std::span<const ManifestEntry> old_entries,
                                           std::span<const std::string> new_names);

// Deletes the files of the old manifest that no new name equals (in any letter case),
// with their staging and backup names, where the listing shows them; a link or a folder at such
// a name is left alone and forgotten, and at the name of one of the installation's folders only
// the staging and backup names go. The names are asked what they are, and the first attempts
// made, on several threads at once. Returns the entries of which a file is still there.
std::vector<ManifestEntry> remove_stale_files(FileRetry& files, ThreadApi& threads, const NativePath& folder,
                                              const FolderListing& listing, std::span<const ManifestEntry> old_entries,
                                              std::span<const std::string> new_names,
                                              std::span<const std::string> own_folders = {});

}  // namespace tessaro
