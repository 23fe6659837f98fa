#include "payload/stage_payload.h"

#include <memory>
#include <utility>

#include "manifest/name_rules.h"
#include "payload/staging_pipeline.h"
#include "text/native_path.h"
#include "text/wide_text.h"
#include "windows/new_file.h"

namespace tessaro {
namespace {

NativePath staging_path(const NativePath& folder, const PayloadEntry& entry) {
  return join_path(folder, staging_name(entry.name));
}

class StagingFile final : public EntryOutput {
 public:
  explicit StagingFile(NewFile file) : file_(std::move(file)) {}
  std::expected<void, IoError> write(std::span<const std::byte> piece) override { return file_.write_all(piece); }
  std::expected<void, IoError> finish() override { return file_.flush(); }

 private:
  NewFile file_;
};

// Best effort: every failure of these deletes, not found or other, is dropped.
void delete_staging_files(FileSystemApi& files, const NativePath& folder, const Payload& payload) {
  for (const PayloadEntry& entry : payload.entries) {
    (void)files.delete_file(to_wide(staging_path(folder, entry)));
  }
}

}  // namespace

std::expected<std::uint64_t, InstallError> stage_payload(FileSystemApi& files, ThreadApi& threads,
                                                         const NativePath& folder, const Payload& payload,
                                                         ZlibMemory memory) {
  const OpenOutput open = [&](const PayloadEntry& entry) -> std::expected<std::unique_ptr<EntryOutput>, IoError> {
    auto file = NewFile::create(files, staging_path(folder, entry));
    if (!file) return std::unexpected(std::move(file.error()));
    return std::make_unique<StagingFile>(std::move(*file));
  };
  if (auto staged = stage_entries(payload.entries, open, threads, memory); !staged) {
    delete_staging_files(files, folder, payload);
    return std::unexpected(std::visit([](auto& reason) { return InstallError(std::move(reason)); }, staged.error()));
  }
  std::uint64_t total = 0;
  for (const PayloadEntry& entry : payload.entries) total += entry.size;
  return total;
}

}  // namespace tessaro
