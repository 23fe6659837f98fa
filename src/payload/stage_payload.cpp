#include "payload/stage_payload.h"

#include <functional>
#include <memory>
#include <variant>
#include <utility>

#include "files/deletion.h"
#include "files/new_file.h"
#include "files/staging_names.h"
#include "payload/staging_pipeline.h"
#include "text/native_path.h"

namespace tessaro {
namespace {

NativePath staging_path(const NativePath& folder, const PayloadEntry& entry) {
  return join_path(folder, staging_name(entry.name));
}

class StagingFile final : public EntryOutput {
 public:
  StagingFile(NewFile file, RunProgress& progress) : file_(std::move(file)), progress_(progress) {}
  std::expected<void, IoError> write(std::span<const std::byte> piece) override {
    auto written = file_.write_all(piece);
    if (written) progress_.bytes_staged(piece.size());
    return written;
  }
  std::expected<void, IoError> finish() override {
    auto flushed = file_.flush();
    if (flushed) progress_.file_staged();
    return flushed;
  }

 private:
  NewFile file_;
  RunProgress& progress_;
};

// A cancel travels through the staging as the system's own code for it, and comes out as what
// it is.
InstallError install_error_of(ContentError reason) {
  if (const auto* io = std::get_if<IoError>(&reason); io && *io == IoError::os(win32_error::cancelled)) {
    return Cancelled{};
  }
  return std::visit([](auto& r) { return InstallError(std::move(r)); }, reason);
}

// Deletes one staging file after a failed staging.
using DeleteStaged = std::function<void(const NativePath&)>;

std::expected<std::uint64_t, InstallError> stage(FileSystemApi& files, ThreadApi& threads, const NativePath& folder,
                                                 const Payload& payload, RunProgress& progress, ZlibMemory memory,
                                                 const DeleteStaged& delete_staged) {
  const OpenOutput open = [&](const PayloadEntry& entry) -> std::expected<std::unique_ptr<EntryOutput>, IoError> {
    if (progress.cancel_requested()) return std::unexpected(IoError::os(win32_error::cancelled));
    auto file = NewFile::create(files, staging_path(folder, entry));
    if (!file) return std::unexpected(std::move(file.error()));
    return std::make_unique<StagingFile>(std::move(*file), progress);
  };
  if (auto staged = stage_entries(payload.entries, open, threads, memory); !staged) {
    for (const PayloadEntry& entry : payload.entries) delete_staged(staging_path(folder, entry));
    return std::unexpected(install_error_of(std::move(staged.error())));
  }
  std::uint64_t total = 0;
  for (const PayloadEntry& entry : payload.entries) total += entry.size;
  return total;
}

}  // namespace

std::expected<std::uint64_t, InstallError> stage_payload(FileSystemApi& files, ThreadApi& threads,
                                                         const NativePath& folder, const Payload& payload,
                                                         RunProgress& progress, ZlibMemory memory) {
  // Best effort: every failure of these deletions, not found or other, is dropped.
  return stage(files, threads, folder, payload, progress, memory,
               [&](const NativePath& path) { (void)delete_once(files, path); });
}

std::expected<std::uint64_t, InstallError> stage_payload(FileRetry& files, ThreadApi& threads,
                                                         const NativePath& folder, const Payload& payload,
                                                         ZlibMemory memory) {
  return stage(files.files(), threads, folder, payload, files.progress(), memory,
               [&](const NativePath& path) { delete_if_possible(files, path); });
}

}  // namespace tessaro
