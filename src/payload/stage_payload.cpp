#include "payload/stage_payload.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <variant>

#include "files/deletion.h"
#include "files/new_file.h"
#include "files/staging_names.h"
#include "payload/staging_pipeline.h"
#include "system/result.h"
#include "text/native_path.h"
#include "text/wide_text.h"

namespace tessaro {
namespace {

// The most an installed file is read in one call when it is compared or copied: each entry
// staged at once holds one such buffer, beside the staging's own, so it stays small.
constexpr std::size_t compare_chunk_size = 64 * 1024;

NativePath staging_path(const NativePath& folder, const PayloadEntry& entry) {
  return join_path(folder, staging_name(entry.name));
}

class StagingFile final : public EntryOutput {
 public:
  StagingFile(NewFile file, RunProgress& progress) : file_(std::move(file)), progress_(progress) {}
  Result<void, IoError> write(std::span<const std::byte> piece) override {
    auto written = file_.write_all(piece);
    if (written) progress_.bytes_staged(piece.size());
    return written;
  }
  Result<void, IoError> finish() override {
    auto flushed = file_.flush();
    if (flushed) progress_.file_staged();
    return flushed;
  }

 private:
  NewFile file_;
  RunProgress& progress_;
};

// Opens an installed file for reading. Writing is not shared, so what is read stays what the
// file holds for as long as the handle is open; a file that another process holds open for
// writing, or without read sharing, does not open.
Win32Result<FileHandle> open_installed(FileSystemApi& files, const NativePath& path) {
  return files.create_file(to_wide(path), file_access::generic_read, file_share::read | file_share::remove,
                           file_disposition::open_existing);
}

// Reads into `buffer` until it is full or the file ends: how much it holds.
Win32Result<std::size_t> read_fully(FileSystemApi& files, FileHandle file, std::span<std::byte> buffer) {
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    const auto read = files.read_file(file, buffer.subspan(filled));
    if (!read) return read;
    if (*read == 0) break;
    filled += *read;
  }
  return filled;
}

// An entry whose name holds a plain file of ours. Its content is compared with that file as it
// arrives, a piece at a time, and nothing is written while they agree: when the file ends where
// the content does, it already holds the entry. At the first difference (or a read that fails)
// the entry is staged after all: the staging file gets the bytes compared so far from the
// installed file, which no one can have written to since, and the rest from the payload, so
// each byte is inflated once and written once.
class ComparedFile final : public EntryOutput {
 public:
  ComparedFile(FileSystemApi& files, FileHandle installed, std::unique_ptr<std::byte[]> buffer, std::size_t buffer_size,
               NativePath installed_path, NativePath staging, RunProgress& progress, char& unchanged)
      : files_(files),
        installed_(installed),
        buffer_(std::move(buffer), buffer_size),
        installed_path_(std::move(installed_path)),
        staging_(std::move(staging)),
        progress_(progress),
        unchanged_(unchanged) {}
  ComparedFile(const ComparedFile&) = delete;
  ComparedFile& operator=(const ComparedFile&) = delete;
  ~ComparedFile() override { close_installed(); }

  Result<void, IoError> write(std::span<const std::byte> piece) override {
    if (!staged_) {
      if (holds_next(piece)) {
        compared_ += piece.size();
        progress_.bytes_staged(piece.size());
        return {};
      }
      if (auto opened = stage_compared(); !opened) return opened;
    }
    return staged_->write(piece);
  }

  Result<void, IoError> finish() override {
    if (!staged_) {
      if (ends_here()) {
        unchanged_ = 1;
        // Opened, read and closed: as many calls as staging it would have taken.
        progress_.file_staged();
        return {};
      }
      if (auto opened = stage_compared(); !opened) return opened;
    }
    return staged_->finish();
  }

 private:
  struct Buffer {
    std::unique_ptr<std::byte[]> bytes;
    std::size_t size;
    std::span<std::byte> span() const { return {bytes.get(), size}; }
  };

  // Whether the installed file goes on with exactly these bytes. Reads only up to the first
  // chunk that differs.
  bool holds_next(std::span<const std::byte> expected) {
    while (!expected.empty()) {
      const auto chunk = buffer_.span().first(std::min(buffer_.size, expected.size()));
      const auto read = read_fully(files_, installed_, chunk);
      if (!read || *read != chunk.size() || !std::ranges::equal(chunk, expected.first(chunk.size()))) return false;
      expected = expected.subspan(chunk.size());
    }
    return true;
  }

  bool ends_here() {
    const auto read = files_.read_file(installed_, buffer_.span().first(1));
    return read && *read == 0;
  }

  // Makes the staging file and copies into it the bytes compared so far, read anew from the
  // start of the installed file through a second handle while the first keeps writers out.
  Result<void, IoError> stage_compared() {
    auto file = NewFile::create(files_, staging_);
    if (!file) return std::unexpected(std::move(file.error()));
    if (compared_ > 0) {
      const auto copy = open_installed(files_, installed_path_);
      if (!copy) return std::unexpected(IoError::os(copy.error()));
      auto copied = copy_compared(*copy, *file);
      files_.close_file(*copy);
      if (!copied) return copied;
    }
    close_installed();
    staged_.emplace(std::move(*file), progress_);
    return {};
  }

  Result<void, IoError> copy_compared(FileHandle from, NewFile& to) {
    for (std::uint64_t left = compared_; left > 0;) {
      const auto chunk = buffer_.span().first(static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size, left)));
      const auto read = read_fully(files_, from, chunk);
      if (!read) return std::unexpected(IoError::os(read.error()));
      // No one could write to the file since it was compared; shorter now, it is a fault.
      if (*read != chunk.size()) return std::unexpected(IoError::os(win32_error::handle_eof));
      if (auto written = to.write_all(chunk); !written) return written;
      left -= chunk.size();
    }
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
  Buffer buffer_;
  NativePath installed_path_;
  NativePath staging_;
  RunProgress& progress_;
  char& unchanged_;
  std::uint64_t compared_ = 0;  // the bytes found equal, from the start
  std::optional<StagingFile> staged_;
};

// What the comparison of one entry found out besides its bytes.
struct EntryFindings {
  char unchanged = 0;
  char link = 0;  // its name leads elsewhere
};

// The output of an entry whose name holds a plain file of ours, as listed: compared with it, or,
// when the file does not open for reading or no buffer can be had for the reads, staged as any
// other. Either way the name is asked where it leads: through the handle when the file opens
// (that open is the only one), else by its path; a link is staged, never compared.
std::unique_ptr<EntryOutput> compared_output(FileSystemApi& files, ListedNames& names, const PayloadEntry& entry,
                                             RunProgress& progress, EntryFindings& findings) {
  NativePath path = join_path(names.folder(), entry.name);
  const auto installed = open_installed(files, path);
  if (!installed) {
    findings.link = names.kind(entry.name) == NameKind::Link ? 1 : 0;
    return nullptr;
  }
  if (names.opened_elsewhere(*installed, entry.name)) {
    findings.link = 1;
    files.close_file(*installed);
    return nullptr;
  }
  // One byte more than a small entry, so that the reads of its file find the end at once.
  const std::size_t buffer_size =
      static_cast<std::size_t>(std::min<std::uint64_t>(entry.size, compare_chunk_size - 1) + 1);
  std::unique_ptr<std::byte[]> buffer(new (std::nothrow) std::byte[buffer_size]);
  if (!buffer) {
    files.close_file(*installed);
    return nullptr;
  }
  return std::make_unique<ComparedFile>(files, *installed, std::move(buffer), buffer_size, std::move(path),
                                        staging_path(names.folder(), entry), progress, findings.unchanged);
}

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

Result<StagedPayload, InstallError> stage(FileSystemApi& files, ThreadApi& threads, const NativePath& folder,
                                          const Payload& payload, const InstalledFiles* installed,
                                          RunProgress& progress, ZlibMemory memory, const DeleteStaged& delete_staged) {
  const auto& entries = payload.entries;
  std::vector<EntryFindings> findings(entries.size());
  // Asked here, before the threads start, so that they only read it; only a comparison needs it.
  if (installed && std::ranges::find(installed->comparable, char{1}) != installed->comparable.end()) {
    (void)installed->names.canonical_folder();
  }
  const OpenOutput open = [&](const PayloadEntry& entry) -> Result<std::unique_ptr<EntryOutput>, IoError> {
    if (progress.cancel_requested()) return std::unexpected(IoError::os(win32_error::cancelled));
    const auto index = static_cast<std::size_t>(&entry - entries.data());
    if (installed && index < installed->comparable.size() && installed->comparable[index] != 0) {
      if (auto compared = compared_output(files, installed->names, entry, progress, findings[index])) return compared;
    }
    auto file = NewFile::create(files, staging_path(folder, entry));
    if (!file) return std::unexpected(std::move(file.error()));
    return std::make_unique<StagingFile>(std::move(*file), progress);
  };
  const auto done = stage_entries(entries, open, threads, memory);
  const auto link = std::ranges::find(findings, char{1}, &EntryFindings::link);
  if (!done || link != findings.end()) {
    for (const PayloadEntry& entry : entries) delete_staged(staging_path(folder, entry));
    if (!done) return std::unexpected(install_error_of(done.error()));
    const PayloadEntry& linked = entries[static_cast<std::size_t>(link - findings.begin())];
    return std::unexpected(InstallError{LinkInTheWay{join_path(folder, linked.name)}});
  }
  StagedPayload staged;
  for (std::size_t e = 0; e < entries.size(); ++e) {
    staged.total += entries[e].size;
    staged.unchanged.push_back(findings[e].unchanged);
  }
  return staged;
}

}  // namespace

Result<StagedPayload, InstallError> stage_payload(FileSystemApi& files, ThreadApi& threads, const NativePath& folder,
                                                  const Payload& payload, const InstalledFiles* installed,
                                                  RunProgress& progress, ZlibMemory memory) {
  // Best effort: every failure of these deletions, not found or other, is dropped.
  return stage(files, threads, folder, payload, installed, progress, memory,
               [&](const NativePath& path) { (void)delete_once(files, path); });
}

Result<StagedPayload, InstallError> stage_payload(FileRetry& files, ThreadApi& threads, const NativePath& folder,
                                                  const Payload& payload, const InstalledFiles* installed,
                                                  ZlibMemory memory) {
  return stage(files.files(), threads, folder, payload, installed, files.progress(), memory,
               [&](const NativePath& path) { delete_if_possible(files, path); });
}

}  // namespace tessaro
