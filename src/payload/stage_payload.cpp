#include "payload/stage_payload.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <variant>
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
  StagingFile(NewFile file, RunProgress& progress) : file_(std::move(file)), progress_(progress) {}
  std::expected<void, IoError> write(std::span<const std::byte> piece) override {
    auto written = file_.write_all(piece);
    if (written) progress_.bytes_staged(piece.size());
    return written;
  }
  std::expected<void, IoError> finish() override { return file_.flush(); }

 private:
  NewFile file_;
  RunProgress& progress_;
};

// Whether the open file holds exactly these bytes and no more, read from where it stands.
bool holds_exactly(FileSystemApi& files, FileHandle file, std::span<const std::byte> expected) {
  std::array<std::byte, 16 * 1024> chunk;
  for (;;) {
    // One byte more than expected is asked for at the end, to see that the file ends there.
    const std::size_t wanted = std::min(chunk.size(), expected.size() + 1);
    const auto read = files.read_file(file, std::span(chunk).first(wanted));
    if (!read) return false;
    if (*read == 0) return expected.empty();
    if (*read > expected.size() || !std::ranges::equal(std::span(chunk).first(*read), expected.first(*read))) {
      return false;
    }
    expected = expected.subspan(*read);
  }
}

// An entry whose name holds a file of ours: while its content arrives in one piece, that is
// compared with the installed file, and only a difference makes the staging file.
class ComparedFile final : public EntryOutput {
 public:
  ComparedFile(FileSystemApi& files, FileHandle installed, const PayloadEntry& entry, NativePath staging,
               RunProgress& progress, char& unchanged)
      : files_(files), installed_(installed), size_(entry.size), staging_(std::move(staging)), progress_(progress),
        unchanged_(unchanged) {}
  ComparedFile(const ComparedFile&) = delete;
  ComparedFile& operator=(const ComparedFile&) = delete;
  ~ComparedFile() override { close_installed(); }

  std::expected<void, IoError> write(std::span<const std::byte> piece) override {
    if (!staged_ && !compared_) {
      compared_ = true;
      if (piece.size() == size_ && holds_exactly(files_, installed_, piece)) {
        unchanged_ = 1;
        progress_.bytes_staged(piece.size());
        return {};
      }
    }
    if (auto opened = open_staging(); !opened) return opened;
    return staged_->write(piece);
  }

  std::expected<void, IoError> finish() override {
    // An empty entry has no piece: the installed file must be empty too.
    if (!compared_ && size_ == 0 && holds_exactly(files_, installed_, {})) {
      unchanged_ = 1;
      return {};
    }
    if (unchanged_ != 0) return {};
    if (auto opened = open_staging(); !opened) return opened;
    return staged_->finish();
  }

 private:
  std::expected<void, IoError> open_staging() {
    compared_ = true;
    if (staged_) return {};
    close_installed();
    auto file = NewFile::create(files_, staging_);
    if (!file) return std::unexpected(std::move(file.error()));
    staged_.emplace(std::move(*file), progress_);
    return {};
  }
  void close_installed() {
    if (!installed_open_) return;
    installed_open_ = false;
    files_.close_file(installed_);
  }

  FileSystemApi& files_;
  FileHandle installed_;
  bool installed_open_ = true;
  std::uint64_t size_;
  NativePath staging_;
  RunProgress& progress_;
  char& unchanged_;
  bool compared_ = false;
  std::optional<StagingFile> staged_;
};

// A cancel travels through the staging as the system's own code for it, and comes out as what
// it is.
InstallError install_error_of(ContentError reason) {
  if (const auto* io = std::get_if<IoError>(&reason); io && *io == IoError::os(win32_error::cancelled)) {
    return Cancelled{};
  }
  return std::visit([](auto& r) { return InstallError(std::move(r)); }, reason);
}

// Best effort: every failure of these deletes, not found or other, is dropped.
void delete_staging_files(FileSystemApi& files, const NativePath& folder, const Payload& payload) {
  for (const PayloadEntry& entry : payload.entries) {
    (void)files.delete_file(to_wide(staging_path(folder, entry)));
  }
}

}  // namespace

std::expected<StagedPayload, InstallError> stage_payload(FileSystemApi& files, ThreadApi& threads,
                                                         const NativePath& folder, const Payload& payload,
                                                         std::span<const char> comparable, RunProgress& progress,
                                                         ZlibMemory memory) {
  StagedPayload staged{.unchanged = std::vector<char>(payload.entries.size())};
  const OpenOutput open = [&](const PayloadEntry& entry) -> std::expected<std::unique_ptr<EntryOutput>, IoError> {
    if (progress.cancel_requested()) return std::unexpected(IoError::os(win32_error::cancelled));
    const auto index = static_cast<std::size_t>(&entry - payload.entries.data());
    if (index < comparable.size() && comparable[index] != 0) {
      const auto installed = files.create_file(to_wide(join_path(folder, entry.name)), file_access::generic_read,
                                               file_share::all, file_disposition::open_existing);
      if (installed) {
        return std::make_unique<ComparedFile>(files, *installed, entry, staging_path(folder, entry), progress,
                                              staged.unchanged[index]);
      }
    }
    auto file = NewFile::create(files, staging_path(folder, entry));
    if (!file) return std::unexpected(std::move(file.error()));
    return std::make_unique<StagingFile>(std::move(*file), progress);
  };
  if (auto done = stage_entries(payload.entries, open, threads, memory); !done) {
    delete_staging_files(files, folder, payload);
    return std::unexpected(install_error_of(std::move(done.error())));
  }
  for (const PayloadEntry& entry : payload.entries) staged.total += entry.size;
  return staged;
}

}  // namespace tessaro
