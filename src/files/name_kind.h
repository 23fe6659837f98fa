#pragma once
// What stands at a name the setup would delete, rename or replace: only a file there can be one
// of the setup's own. The deletions that act on it are in deletion.h.
//
// A link (symbolic link, junction, mount point) shows as a reparse point. Wine shows a host
// symbolic link to a file as a plain file, though, and its DeleteFileW and MoveFileExW act on
// the link's target; so a file is also asked where it leads: a name whose object the system
// finds under another path than the name's own is a link too. That costs one open of each
// file that is there, and nothing for a name that is not; a deletion asks with the open that
// deletes, a comparison with the open that reads the file (opened_elsewhere).

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "files/folder_listing.h"
#include "system/file_system_api.h"
#include "system/run_log.h"
#include "system/thread_api.h"
#include "system/wide_string.h"

namespace tessaro {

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

  const NativePath& folder() const { return folder_; }
  // The folder's canonical path, asked of the system once; none when it cannot be had. Asked
  // before threads share the names, so that they only read it.
  const std::optional<NativePath>& canonical_folder();
  // Whether the file at the name, which the system finds at `found`, lies elsewhere than under
  // the name itself: a link. Reads canonical_folder() as it was last asked.
  bool lies_elsewhere(const NativePath& found, const NativePath& name) const;
  // The same for a file opened at the name (relative, "/" form), asked of its handle: what an
  // open that follows links found. When its canonical path cannot be had, nothing says it is a
  // link.
  bool opened_elsewhere(FileHandle file, std::string_view name) const;

 private:
  // The kind of a name that the listing shows a file at: asked where it leads.
  NameKind listed_file_kind(std::string_view name);

  FileSystemApi& files_;
  NativePath folder_;
  const FolderListing& listing_;
  std::optional<std::optional<NativePath>> canonical_folder_;  // asked once, when a file is there
};

// What stands at one path, asked of the system (its attributes, and for a file where it leads).
NameKind name_kind(FileSystemApi& files, const NativePath& path);

// Whether what stands at path is never the setup's (a link or a folder); the log notes it.
bool left_alone(RunLog& log, NameKind kind, const NativePath& path);

}  // namespace tessaro
