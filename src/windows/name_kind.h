#pragma once
// What stands at a name the setup would delete, rename or create: only a file there can be one
// of the setup's own.

#include "system/file_system_api.h"
#include "system/wide_string.h"
#include "windows/file_retry.h"

namespace tessaro {

enum class NameKind {
  Missing,  // nothing (any of the not-found answers)
  File,     // a file, or something whose attributes cannot be read: the step itself decides
  Folder,
  Link,  // a symbolic link, junction or mount point: never the setup's, and never followed
};

// A link shows as a reparse point, or, where the attributes do not say so (Wine shows a host
// symbolic link to a file as a plain file, and its DeleteFileW deletes the link's target), as
// a name whose object the system finds under another path than the name's own folder.
NameKind name_kind(FileSystemApi& files, const NativePath& path);

enum class Deletion { Deleted, Missing, NotOurs };

// Deletes the file at a name that this run did not just make, waiting while another process
// holds it. A link or a folder there is not the setup's: it stays, and so does what a link
// points to.
Win32Result<Deletion> delete_if_ours(FileRetry& files, const NativePath& path);

}  // namespace tessaro
