#pragma once
// Moving staged files into place inside the install folder, and the cleanups after.
//
// Installed files are only ever replaced by renames, so an installed name holds either
// its complete old content, nothing, or its complete new content at every moment.

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "manifest/manifest.h"
#include "messages/errors.h"
#include "system/file_system_api.h"
#include "system/wide_string.h"

namespace tessaro {

// One name that swap_in has begun to place.
struct SwapRecord {
  NativePath target;                // the installed name
  std::optional<NativePath> backup;  // where the object that stood at target was moved
  friend bool operator==(const SwapRecord&, const SwapRecord&) = default;
};

// Puts each name's staged file in place of the installed one, keeping the installed one under
// its backup name. When a step fails, everything placed so far is put back (last to first) and
// the first error is returned; staging files not reached are left for discard_staged.
std::expected<void, IoError> swap_in(FileSystemApi& files, const NativePath& folder,
                                     std::span<const std::string> names);

// Deletes each name's staging file; never fails.
void discard_staged(FileSystemApi& files, const NativePath& folder, std::span<const std::string> names);

// Writes the manifest text under its staging name and renames it over the manifest, so the
// old manifest is either kept whole or replaced whole.
std::expected<void, IoError> commit_manifest(FileSystemApi& files, const NativePath& folder, std::string_view text);

// Deletes each name's backup file; never fails.
void remove_backups(FileSystemApi& files, const NativePath& folder, std::span<const std::string> names);

// Deletes the files of the old manifest that no new name equals (ignoring ASCII letter case);
// never fails.
void remove_stale_files(FileSystemApi& files, const NativePath& folder, std::span<const ManifestEntry> old_entries,
                        std::span<const std::string> new_names);

}  // namespace tessaro
