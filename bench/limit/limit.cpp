// The machine's own limit for the work of an install: inflate every stream of a payload
// container into memory with zlib, then write the bytes to a new file in a folder and flush
// it to disk, one entry after the other. Nothing else: no staging names, no swap, no
// registry. Run under the same Wine and on the same file system as the setup, its wall time
// is the floor that the install is measured against.
//
// Usage: tessaro-bench-limit [--pieces | --parallel | --files | --delete] CONTAINER FOLDER
// Without an option each entry is inflated whole into one buffer and then written; with
// --pieces, through one 256 KiB buffer that is written each time it fills (the tighter floor
// for a setup that streams); with --parallel, an entry that carries a segment table has its
// segments inflated on as many threads as the setup takes for it, into one buffer of the
// entry's size, each segment written as soon as it and those before it are done (the floor
// for a setup that inflates segments in parallel; other entries go in pieces). With --files,
// the floor for many files: on the setup's number of staging threads, each thread takes the
// next entry, streams it in pieces into a new file under the staging name, flushes and closes
// it and renames it to its name (the folders of the names are made first); with --delete, the
// same threads delete the entries' files and then the folders go, deepest first. Prints the
// time spent inflating and writing, in milliseconds (with --parallel the two overlap: the
// figures are the writer's waiting and writing; with --files they are summed over the
// threads), or the time of the deletes; exit code 0 on success.

#include <windows.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <expected>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "manifest/name_rules.h"
#include "messages/reason_text.h"
#include "payload/inflate_segments.h"
#include "payload/payload.h"
#include "payload/segment_table.h"
#include "system/thread_api.h"

namespace {

class MappedFile {
 public:
  explicit MappedFile(const wchar_t* path) {
    file_ = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file_ == INVALID_HANDLE_VALUE) return;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file_, &size) || size.QuadPart == 0) return;
    mapping_ = CreateFileMappingW(file_, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (mapping_ == nullptr) return;
    view_ = MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, 0);
    if (view_ != nullptr) size_ = static_cast<std::size_t>(size.QuadPart);
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile() {
    if (view_ != nullptr) UnmapViewOfFile(view_);
    if (mapping_ != nullptr) CloseHandle(mapping_);
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
  }

  bool is_open() const { return view_ != nullptr; }
  std::span<const std::byte> bytes() const { return {static_cast<const std::byte*>(view_), size_}; }

 private:
  HANDLE file_ = INVALID_HANDLE_VALUE;
  HANDLE mapping_ = nullptr;
  void* view_ = nullptr;
  std::size_t size_ = 0;
};

double now_ms() {
  LARGE_INTEGER frequency{};
  LARGE_INTEGER counter{};
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&counter);
  return 1000.0 * static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

std::wstring wide(std::string_view utf8) {
  std::wstring text(utf8.size(), L'\0');
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(),
                                         static_cast<int>(text.size()));
  text.resize(static_cast<std::size_t>(length));
  return text;
}

// A file created anew (it must not exist), closed when the value goes away.
class NewFile {
 public:
  explicit NewFile(const std::wstring& path)
      : handle_(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr)) {
    if (handle_ == INVALID_HANDLE_VALUE) failure_ = GetLastError();
  }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  ~NewFile() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }

  // Writes all of `bytes`; after the first failure nothing more is written.
  void write(std::span<const Bytef> bytes) {
    while (!bytes.empty() && failure_ == ERROR_SUCCESS) {
      DWORD written = 0;
      const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
      if (!WriteFile(handle_, bytes.data(), chunk, &written, nullptr)) failure_ = GetLastError();
      else if (written == 0) failure_ = ERROR_WRITE_FAULT;
      else bytes = bytes.subspan(written);
    }
  }
  // Forces the data to disk; the first failure of the file's life, or success.
  DWORD flush() {
    if (failure_ == ERROR_SUCCESS && !FlushFileBuffers(handle_)) failure_ = GetLastError();
    return failure_;
  }

 private:
  HANDLE handle_;
  DWORD failure_ = ERROR_SUCCESS;
};

struct Times {
  double inflate_ms = 0;
  double write_ms = 0;
};

// Inflates the entry's stream into `out` while it has room; true when the stream ended there
// and then, with the Adler-32 trailer checked.
class EntryInflater {
 public:
  explicit EntryInflater(const tessaro::PayloadEntry& entry) {
    initialised_ = inflateInit(&stream_) == Z_OK;
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(entry.stored.data()));
    stream_.avail_in = static_cast<uInt>(entry.stored.size());
  }
  EntryInflater(const EntryInflater&) = delete;
  EntryInflater& operator=(const EntryInflater&) = delete;
  ~EntryInflater() {
    if (initialised_) inflateEnd(&stream_);
  }

  // The number of bytes written into `out`, and whether the stream is complete or damaged.
  enum class State { More, Complete, Damaged };
  State inflate_into(std::span<Bytef> out, std::size_t& filled) {
    if (!initialised_) return State::Damaged;
    stream_.next_out = out.data();
    stream_.avail_out = static_cast<uInt>(out.size());
    const int status = inflate(&stream_, Z_NO_FLUSH);
    filled = out.size() - stream_.avail_out;
    if (status == Z_STREAM_END) return State::Complete;
    return status == Z_OK ? State::More : State::Damaged;
  }

 private:
  z_stream stream_{};
  bool initialised_ = false;
};

constexpr std::string_view wrong_size = "the stream does not inflate to its declared size";

// The whole content in one buffer of the declared size, as a plain in-memory inflate holds
// it, then written in one go.
std::expected<void, std::string> inflate_whole_then_write(const tessaro::PayloadEntry& entry, const std::wstring& path,
                                                          Times& times) {
  const double started = now_ms();
  // One byte more than declared, so that a longer stream shows; and never an empty buffer,
  // which zlib would refuse.
  std::vector<Bytef> content(static_cast<std::size_t>(entry.size) + 1);
  EntryInflater inflater(entry);
  std::size_t filled = 0;
  const auto state = inflater.inflate_into(content, filled);
  const double inflated = now_ms();
  times.inflate_ms += inflated - started;
  if (state != EntryInflater::State::Complete || filled != entry.size) return std::unexpected(std::string(wrong_size));
  NewFile file(path);
  file.write(std::span<const Bytef>(content).first(filled));
  const DWORD failure = file.flush();
  times.write_ms += now_ms() - inflated;
  if (failure != ERROR_SUCCESS) return std::unexpected("writing failed with code " + std::to_string(failure));
  return {};
}

constexpr std::size_t piece_size = 256 * 1024;

// The content through the fixed buffer `piece`, each piece written as it fills.
std::expected<void, std::string> inflate_in_pieces(const tessaro::PayloadEntry& entry, const std::wstring& path,
                                                   std::span<Bytef> piece, Times& times) {
  NewFile file(path);
  EntryInflater inflater(entry);
  std::uint64_t produced = 0;
  for (;;) {
    const double started = now_ms();
    std::size_t filled = 0;
    const auto state = inflater.inflate_into(piece, filled);
    const double inflated = now_ms();
    file.write(std::span<const Bytef>(piece).first(filled));
    times.write_ms += now_ms() - inflated;
    times.inflate_ms += inflated - started;
    produced += filled;
    if (state == EntryInflater::State::Damaged || produced > entry.size)
      return std::unexpected(std::string(wrong_size));
    if (state == EntryInflater::State::Complete) break;
  }
  if (produced != entry.size) return std::unexpected(std::string(wrong_size));
  const double flushing = now_ms();
  const DWORD failure = file.flush();
  times.write_ms += now_ms() - flushing;
  if (failure != ERROR_SUCCESS) return std::unexpected("writing failed with code " + std::to_string(failure));
  return {};
}

// Raw DEFLATE data of one segment into its place in the content; true when zlib took it all
// without an error.
bool inflate_segment(std::span<const std::byte> input, std::span<Bytef> out) {
  z_stream stream{};
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return false;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(input.data()));
  stream.avail_in = static_cast<uInt>(input.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  const int status = inflate(&stream, Z_NO_FLUSH);
  inflateEnd(&stream);
  return (status == Z_OK || status == Z_STREAM_END || status == Z_BUF_ERROR) && stream.avail_out == 0;
}

// The segments inflated on the setup's threads other than the one that writes, written in
// order by this thread.
std::expected<void, std::string> inflate_segments_in_parallel(const tessaro::SegmentedStream& segmented,
                                                              const std::wstring& path, Times& times) {
  const auto& segments = segmented.table.segments;
  const std::size_t count = segments.size();
  const auto planned = tessaro::plan_segments(segmented.table, tessaro::system_threads().processors()).threads;
  const std::size_t threads = std::max<std::size_t>(planned - 1, 1);
  std::vector<Bytef> content(static_cast<std::size_t>(segmented.table.content_size));
  std::vector<int> done(count, 0);  // 1 inflated, -1 failed; guarded by the mutex
  std::mutex mutex;
  std::condition_variable changed;
  std::atomic<std::size_t> next{0};

  const double started = now_ms();
  std::vector<std::jthread> workers;
  for (std::size_t t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      for (std::size_t k = next++; k < count; k = next++) {
        const auto& segment = segments[k];
        const std::uint64_t stored_end = k + 1 < count ? segments[k + 1].stored_start : segmented.stream.size();
        const auto input = segmented.stream.subspan(segment.stored_start, stored_end - segment.stored_start);
        const auto out = std::span(content).subspan(segment.content_start, tessaro::segment_length(segmented.table, k));
        const bool inflated = inflate_segment(input, out);
        {
          const std::lock_guard lock(mutex);
          done[k] = inflated ? 1 : -1;
        }
        changed.notify_all();
      }
    });
  }
  NewFile file(path);
  double waited_ms = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const double waiting = now_ms();
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return done[k] != 0; });
    if (done[k] < 0) {
      next = count;
      return std::unexpected(std::string("a segment does not inflate"));
    }
    lock.unlock();
    waited_ms += now_ms() - waiting;
    file.write(std::span<const Bytef>(content).subspan(segments[k].content_start,
                                                       tessaro::segment_length(segmented.table, k)));
  }
  const DWORD failure = file.flush();
  const double total_ms = now_ms() - started;
  times.inflate_ms += waited_ms;
  times.write_ms += total_ms - waited_ms;
  if (failure != ERROR_SUCCESS) return std::unexpected("writing failed with code " + std::to_string(failure));
  return {};
}

std::expected<void, std::string> inflate_in_parallel(const tessaro::PayloadEntry& entry, const std::wstring& path,
                                                     std::span<Bytef> piece, Times& times) {
  const auto segmented = tessaro::read_segment_table(entry.stored);
  if (!segmented || segmented->table.content_size != entry.size) return inflate_in_pieces(entry, path, piece, times);
  return inflate_segments_in_parallel(*segmented, path, times);
}

// An entry's name as a path below the folder: the payload separates folders with "/".
std::wstring entry_path(const std::wstring& folder, std::string_view name) {
  std::wstring path = folder + L"\\" + wide(name);
  std::replace(path.begin() + static_cast<std::ptrdiff_t>(folder.size()), path.end(), L'/', L'\\');
  return path;
}

// The folders below `folder` that the entries' names lie in, each parent before its children.
std::vector<std::wstring> entry_folders(const std::wstring& folder, const tessaro::Payload& payload) {
  std::vector<std::wstring> folders;
  for (const tessaro::PayloadEntry& entry : payload.entries) {
    for (std::size_t slash = entry.name.find('/'); slash != std::string_view::npos;
         slash = entry.name.find('/', slash + 1)) {
      std::wstring path = entry_path(folder, entry.name.substr(0, slash));
      if (std::find(folders.begin(), folders.end(), path) == folders.end()) folders.push_back(std::move(path));
    }
  }
  return folders;
}

// As many threads as the setup's staging takes for these entries as whole files.
std::size_t staging_threads(const tessaro::Payload& payload) {
  return tessaro::staging_layout(0, 0, payload.entries.size(), tessaro::system_threads().processors()).threads;
}

// Runs work(entry, times) for every entry on the staging threads, each thread taking the next
// entry; after the first failure no thread takes another. The first failure, or success; the
// times of all threads summed into `times`.
template <typename Work>
std::expected<void, std::string> each_entry_on_threads(const tessaro::Payload& payload, Times& times, Work work) {
  std::mutex mutex;
  std::expected<void, std::string> outcome;
  std::atomic<std::size_t> next{0};
  const std::size_t count = payload.entries.size();
  {
    std::vector<std::jthread> workers;
    for (std::size_t t = 0, threads = staging_threads(payload); t < threads; ++t) {
      workers.emplace_back([&] {
        Times own;
        for (std::size_t k = next++; k < count; k = next++) {
          if (auto done = work(payload.entries[k], own); !done) {
            next = count;
            const std::lock_guard lock(mutex);
            if (outcome) outcome = std::move(done);
          }
        }
        const std::lock_guard lock(mutex);
        times.inflate_ms += own.inflate_ms;
        times.write_ms += own.write_ms;
      });
    }
  }
  return outcome;
}

std::expected<void, std::string> write_files_on_threads(const tessaro::Payload& payload, const std::wstring& folder,
                                                        Times& times) {
  for (const std::wstring& path : entry_folders(folder, payload)) {
    if (!CreateDirectoryW(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
      return std::unexpected("making a folder failed with code " + std::to_string(GetLastError()));
    }
  }
  return each_entry_on_threads(payload, times, [&](const tessaro::PayloadEntry& entry, Times& own) {
    // One buffer per thread, kept from one entry to the next.
    thread_local std::vector<Bytef> piece(piece_size);
    const std::wstring path = entry_path(folder, entry.name);
    const std::wstring staged = entry_path(folder, tessaro::staging_name(entry.name));
    if (auto written = inflate_in_pieces(entry, staged, piece, own); !written) return written;
    if (!MoveFileExW(staged.c_str(), path.c_str(), 0)) {
      return std::expected<void, std::string>(std::unexpect,
                                              "renaming failed with code " + std::to_string(GetLastError()));
    }
    return std::expected<void, std::string>();
  });
}

std::expected<void, std::string> delete_files_on_threads(const tessaro::Payload& payload, const std::wstring& folder,
                                                         Times& times) {
  const double started = now_ms();
  const auto deleted = each_entry_on_threads(payload, times, [&](const tessaro::PayloadEntry& entry, Times&) {
    if (!DeleteFileW(entry_path(folder, entry.name).c_str())) {
      return std::expected<void, std::string>(std::unexpect,
                                              "deleting failed with code " + std::to_string(GetLastError()));
    }
    return std::expected<void, std::string>();
  });
  if (!deleted) return deleted;
  const auto folders = entry_folders(folder, payload);
  for (auto path = folders.rbegin(); path != folders.rend(); ++path) {
    if (!RemoveDirectoryW(path->c_str())) {
      return std::unexpected("removing a folder failed with code " + std::to_string(GetLastError()));
    }
  }
  times.write_ms = now_ms() - started;
  return {};
}

// One entry after the other, as `mode` says.
std::expected<void, std::string> write_entries_in_turn(const tessaro::Payload& payload, const std::wstring& folder,
                                                       std::wstring_view mode, Times& times) {
  std::vector<Bytef> piece(piece_size);
  for (const tessaro::PayloadEntry& entry : payload.entries) {
    const std::wstring path = entry_path(folder, entry.name);
    const auto done = mode == L"--parallel" ? inflate_in_parallel(entry, path, piece, times)
                      : mode == L"--pieces" ? inflate_in_pieces(entry, path, piece, times)
                                            : inflate_whole_then_write(entry, path, times);
    if (!done) return done;
  }
  return {};
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring_view mode = argc == 4 ? std::wstring_view(argv[1]) : std::wstring_view();
  if (argc != 3 && mode != L"--pieces" && mode != L"--parallel" && mode != L"--files" && mode != L"--delete") {
    std::fputs("usage: tessaro-bench-limit [--pieces | --parallel | --files | --delete] CONTAINER FOLDER\n", stderr);
    return 2;
  }
  const MappedFile container(argv[argc - 2]);
  if (!container.is_open()) {
    std::fputs("tessaro-bench-limit: cannot map the container\n", stderr);
    return 1;
  }
  const auto payload = tessaro::parse_payload(container.bytes());
  if (!payload) {
    const std::string reason = tessaro::bad_payload_text(tessaro::to_bad_payload(payload.error()));
    std::fprintf(stderr, "tessaro-bench-limit: %s\n", reason.c_str());
    return 1;
  }
  const std::wstring folder = argv[argc - 1];
  Times times;
  const auto done = mode == L"--files"    ? write_files_on_threads(*payload, folder, times)
                    : mode == L"--delete" ? delete_files_on_threads(*payload, folder, times)
                                          : write_entries_in_turn(*payload, folder, mode, times);
  if (!done) {
    std::fprintf(stderr, "tessaro-bench-limit: %s\n", done.error().c_str());
    return 1;
  }
  std::printf("inflate_ms %.1f write_ms %.1f\n", times.inflate_ms, times.write_ms);
  return 0;
}
