#include "payload/stage_payload.h"

#include <optional>

#include "manifest/name_rules.h"
#include "payload/inflate_segments.h"
#include "text/native_path.h"
#include "text/wide_text.h"
#include "windows/new_file.h"

namespace tessaro {
namespace {

NativePath staging_path(const NativePath& folder, const PayloadEntry& entry) {
  return join_path(folder, staging_name(entry.name));
}

std::expected<void, InstallError> stage_entry(FileSystemApi& files, const NativePath& folder,
                                              const PayloadEntry& entry, RunProgress& progress) {
  if (progress.cancel_requested()) return std::unexpected(Cancelled{});
  auto file = NewFile::create(files, staging_path(folder, entry));
  // After the first I/O failure the content is still inflated, only no longer written.
  std::optional<IoError> io_failure;
  if (!file) io_failure = std::move(file.error());
  const auto inflated = inflate_content(entry, [&](std::span<const std::byte> piece) {
    if (io_failure) return;
    if (auto written = file->write_all(piece); !written) {
      io_failure = std::move(written.error());
    } else {
      progress.bytes_staged(piece.size());
    }
  });
  if (!inflated) return std::unexpected(inflated.error());
  if (io_failure) return std::unexpected(std::move(*io_failure));
  if (auto flushed = file->flush(); !flushed) return std::unexpected(std::move(flushed.error()));
  return {};
}

// Best effort: every failure of these deletes, not found or other, is dropped.
void delete_staging_files(FileSystemApi& files, const NativePath& folder, const Payload& payload) {
  for (const PayloadEntry& entry : payload.entries) {
    (void)files.delete_file(to_wide(staging_path(folder, entry)));
  }
}

}  // namespace

std::expected<std::uint64_t, InstallError> stage_payload(FileSystemApi& files, const NativePath& folder,
                                                         const Payload& payload, RunProgress& progress) {
  std::uint64_t total = 0;
  for (const PayloadEntry& entry : payload.entries) {
    if (auto staged = stage_entry(files, folder, entry, progress); !staged) {
      delete_staging_files(files, folder, payload);
      return std::expected<std::uint64_t, InstallError>(std::unexpect, std::move(staged.error()));
    }
    total += entry.size;
  }
  return total;
}

}  // namespace tessaro
