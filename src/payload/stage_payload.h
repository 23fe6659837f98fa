#pragma once
// Writing every payload entry, inflated, under its staging name in the install folder.

#include <cstdint>
#include <span>
#include <vector>

#include "errors/errors.h"
#include "files/file_retry.h"
#include "files/name_kind.h"
#include "payload/payload.h"
#include "payload/zlib_inflater.h"
#include "system/file_system_api.h"
#include "system/result.h"
#include "system/run_progress.h"
#include "system/thread_api.h"
#include "system/wide_string.h"

namespace tessaro {

// What staging did: the sum of the declared sizes, and for each entry (in payload order)
// whether its file was already installed with its bytes, so that nothing was staged for it.
struct StagedPayload {
  std::uint64_t total = 0;
  std::vector<char> unchanged;
  friend bool operator==(const StagedPayload&, const StagedPayload&) = default;
};

// The installed files that entries may already be: for each entry (in payload order) whether its
// name holds a plain file of ours, as the folder's listing shows it, and the folder's names, which
// say whether such a file is a link after all (what the listing cannot show).
struct InstalledFiles {
  std::span<const char> comparable;
  ListedNames& names;
};

// Inflates each entry straight into folder\<name>.tessaro-new, flushed to disk and closed.
// Several entries are staged at once on the threads that `threads` gives (see stage_entries),
// each file written by one thread, so the file-system calls come from several threads; every
// file is closed when this returns.
//
// An entry that `installed` marks comparable is compared with the installed file as its content
// arrives, whether in one piece, in pieces or by its segments: when that file holds exactly the
// same bytes and ends where the content ends, nothing is written for it and it counts as
// unchanged. At the first difference it is staged as any other, from its first byte: what was
// compared so far comes from the installed file. An installed file that does not open for
// reading (held without read sharing, access denied) is not compared. Each such name is asked
// where it leads, through the comparison's own handle when the file opens: when one turns out to
// be a link, every staging file is deleted and the staging ends as LinkInTheWay, unless it failed
// otherwise.
//
// The outcome is that of staging the entries one after another: the failure of the first entry
// in payload order that fails. An entry's stream decides before any file-system failure of the
// same entry: it is inflated to its end even after a write failed, so a damaged or wrongly sized
// stream is reported as such, as if it had been inflated in full before anything was written.
// Only verified segments of a segmented entry reach its file. On a failure every entry's
// staging name is deleted once every thread has ended: best effort with one attempt each.
//
// The bytes written or found unchanged are reported to `progress`; a cancel is looked at before
// each entry's file is made and ends the staging there as Cancelled, like a failure of that
// entry.
Result<StagedPayload, InstallError> stage_payload(FileSystemApi& files, ThreadApi& threads, const NativePath& folder,
                                                  const Payload& payload, const InstalledFiles* installed = nullptr,
                                                  RunProgress& progress = no_run_progress(), ZlibMemory memory = {});
// The same, with the progress of `files`; on a failure each staging file is deleted patiently,
// and a file that stays is noted in the log (deletion.h).
Result<StagedPayload, InstallError> stage_payload(FileRetry& files, ThreadApi& threads, const NativePath& folder,
                                                  const Payload& payload, const InstalledFiles* installed = nullptr,
                                                  ZlibMemory memory = {});

}  // namespace tessaro
