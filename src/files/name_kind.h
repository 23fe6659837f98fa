#pragma once
// What stands at a name the setup would delete, rename or replace: only a file there can be one
// of the setup's own.
//
// A link (symbolic link, junction, mount point) shows as a reparse point. Wine shows a host
// symbolic link to a file as a plain file, though, and its DeleteFileW and MoveFileExW act on
// the link's target; so a file is also asked where it leads: a name whose object the system
// finds under another path than the name's own is a link too. That costs one open of each
// file that is there, and nothing for a name that is not; a deletion asks with the open that
// deletes.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "system/file_system_api.h"
#include "system/run_log.h"
#include "system/thread_api.h"
#include "system/wide_string.h"
#include "files/file_retry.h"
#include "files/folder_listing.h"

namespace tessaro {

enum class Deletion { Deleted, Missing, NotOurs };

enum class NameKind {
  Missing,  // nothing (any of the not-found answers)
  File,     // a file, or something whose attributes cannot be read: the step itself decides
  Folder,
  Link,  // never the setup's, and never followed
};

// The names of one folder, as its listing shows them.
class ListedNames {
 public:
  ListedNames(FileSystemApi& files, NativePath folder, const FolderListing& listing)
      : files_(files), folder_(std::move(folder)), listing_(listing) {}

  // The kind that the listing alone shows.
  NameKind listed_kind(std::string_view name) const;
  NameKind kind(std::string_view name);
  // The kind of each name, in their order; the files are asked where they lead on several
  // threads at once.
  std::vector<NameKind> kinds(std::span<const std::string> names, ThreadApi& threads);

  // Deletes the files of ours at the names, which the listing shows as files: each one is
  // asked where it leads by the open that deletes it, several at once; a name that leads
  // elsewhere is a link and stays. What has to wait (a holder, a read-only file) goes on one
  // after another in their order, asked again what it is first. The result for each name.
  std::vector<Win32Result<Deletion>> delete_listed_files(FileRetry& files, ThreadApi& threads,
                                                         std::span<const std::string> names);

 private:
  const std::optional<NativePath>& canonical_folder();
  // The deletion of name after its first attempt on one of the threads gave `first`.
  Win32Result<Deletion> settle_deletion(FileRetry& files, const std::string& name, const Win32Result<bool>& first);

  FileSystemApi& files_;
  NativePath folder_;
  const FolderListing& listing_;
  std::optional<std::optional<NativePath>> canonical_folder_;  // asked once, when a file is there
};

// What stands at one path, asked of the system (its attributes, and for a file where it leads).
NameKind name_kind(FileSystemApi& files, const NativePath& path);

// Whether what stands at path is never the setup's (a link or a folder); the log notes it.
bool left_alone(RunLog& log, NameKind kind, const NativePath& path);

// Deletes the file of ours at path, of the kind found there, waiting while another process
// holds it. A link or a folder is not the setup's: it stays, and so does what a link points to.
// With `first`, going on from a first attempt made elsewhere that gave that result.
Win32Result<Deletion> delete_if_ours(FileRetry& files, NameKind kind, const NativePath& path,
                                     std::optional<Win32Result<>> first = std::nullopt);

}  // namespace tessaro
