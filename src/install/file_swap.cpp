#include "install/file_swap.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "manifest/name_rules.h"
#include "payload/remove_file_if_present.h"
#include "payload/write_new_file.h"
#include "windows/native_path.h"
#include "windows/wide_text.h"

namespace tessaro {
namespace {

std::unexpected<IoError> os_failure(Win32Code code) { return std::unexpected(IoError::os(code)); }

// A file or a folder, through a query that follows links. A query that fails for any reason
// counts as absence; the staged rename then replaces what stands there without a backup.
bool exists(FileSystemApi& files, const NativePath& path) { return files.query_metadata(to_wide(path)).has_value(); }

void delete_ignoring_errors(FileSystemApi& files, const NativePath& path) { (void)files.delete_file(to_wide(path)); }

std::expected<void, IoError> move_replacing(FileSystemApi& files, const NativePath& from, const NativePath& to) {
  if (auto moved = files.move_file_replace(to_wide(from), to_wide(to)); !moved) return os_failure(moved.error());
  return {};
}

// Moves whatever stands at target to backup, clearing a backup left by an earlier run first.
std::expected<void, IoError> move_aside(FileSystemApi& files, const NativePath& target, const NativePath& backup) {
  if (auto removed = remove_file_if_present(files, backup); !removed) return removed;
  return move_replacing(files, target, backup);
}

std::expected<void, IoError> place(FileSystemApi& files, const NativePath& folder, const std::string& name,
                                   std::vector<SwapRecord>& records) {
  SwapRecord record{join_path(folder, name), std::nullopt};
  if (exists(files, record.target)) {
    NativePath backup = join_path(folder, backup_name(name));
    if (auto moved = move_aside(files, record.target, backup); !moved) return moved;
    record.backup = std::move(backup);
  }
  records.push_back(record);
  return move_replacing(files, join_path(folder, staging_name(name)), record.target);
}

// Puts back what the records say was there, last to first. Nothing here can be reported:
// a backup that cannot be renamed back stays under its backup name.
void roll_back(FileSystemApi& files, const std::vector<SwapRecord>& records) {
  for (auto record = records.rbegin(); record != records.rend(); ++record) {
    delete_ignoring_errors(files, record->target);
    if (record->backup) (void)files.move_file_replace(to_wide(*record->backup), to_wide(record->target));
  }
}

}  // namespace

std::expected<void, IoError> swap_in(FileSystemApi& files, const NativePath& folder,
                                     std::span<const std::string> names) {
  std::vector<SwapRecord> records;
  for (const std::string& name : names) {
    if (auto placed = place(files, folder, name, records); !placed) {
      roll_back(files, records);
      return placed;
    }
  }
  return {};
}

void discard_staged(FileSystemApi& files, const NativePath& folder, std::span<const std::string> names) {
  for (const std::string& name : names) delete_ignoring_errors(files, join_path(folder, staging_name(name)));
}

std::expected<void, IoError> commit_manifest(FileSystemApi& files, const NativePath& folder, std::string_view text) {
  const NativePath staging = join_path(folder, staging_name(manifest_file_name));
  if (auto written = write_new_file(files, staging, std::as_bytes(std::span(text))); !written) return written;
  return move_replacing(files, staging, join_path(folder, manifest_file_name));
}

void remove_backups(FileSystemApi& files, const NativePath& folder, std::span<const std::string> names) {
  for (const std::string& name : names) delete_ignoring_errors(files, join_path(folder, backup_name(name)));
}

void remove_stale_files(FileSystemApi& files, const NativePath& folder, std::span<const ManifestEntry> old_entries,
                        std::span<const std::string> new_names) {
  for (const ManifestEntry& entry : old_entries) {
    const bool carried = std::ranges::any_of(new_names, [&](const std::string& n) { return names_equal(n, entry.name); });
    if (!carried) delete_ignoring_errors(files, join_path(folder, entry.name));
  }
}

}  // namespace tessaro
