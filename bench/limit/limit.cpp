// The machine's own limit for the work of an install: inflate every stream of a payload
// container into memory with zlib, then write the bytes to a new file in a folder and flush
// it to disk, one entry after the other. Nothing else: no staging names, no swap, no
// registry. Run under the same Wine and on the same file system as the setup, its wall time
// is the floor that the install is measured against.
//
// Usage: tessaro-bench-limit CONTAINER FOLDER
// Prints the time spent inflating and writing, in milliseconds; exit code 0 on success.

#include <windows.h>
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "payload/payload.h"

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

// The whole content in one buffer of the declared size, as a plain in-memory inflate would
// hold it. A stream that does not yield exactly that many bytes is a damaged container.
std::expected<std::vector<Bytef>, std::string> inflate_to_memory(const tessaro::PayloadEntry& entry) {
  std::vector<Bytef> content(static_cast<std::size_t>(entry.size));
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return std::unexpected("inflateInit failed");
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(entry.stored.data()));
  stream.avail_in = static_cast<uInt>(entry.stored.size());
  stream.next_out = content.data();
  stream.avail_out = static_cast<uInt>(content.size());
  const int status = inflate(&stream, Z_FINISH);
  const bool complete = status == Z_STREAM_END && stream.total_out == content.size();
  inflateEnd(&stream);
  if (!complete) return std::unexpected("the stream does not inflate to its declared size");
  return content;
}

std::wstring wide(std::string_view utf8) {
  std::wstring text(utf8.size(), L'\0');
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                         text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<std::size_t>(length));
  return text;
}

// Creates the file anew, writes all of it and flushes it to disk.
std::expected<void, DWORD> write_and_flush(const std::wstring& path, std::span<const Bytef> bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::unexpected(GetLastError());
  DWORD failure = ERROR_SUCCESS;
  while (!bytes.empty() && failure == ERROR_SUCCESS) {
    DWORD written = 0;
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) failure = GetLastError();
    else if (written == 0) failure = ERROR_WRITE_FAULT;
    else bytes = bytes.subspan(written);
  }
  if (failure == ERROR_SUCCESS && !FlushFileBuffers(file)) failure = GetLastError();
  CloseHandle(file);
  if (failure != ERROR_SUCCESS) return std::unexpected(failure);
  return {};
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fputs("usage: tessaro-bench-limit CONTAINER FOLDER\n", stderr);
    return 2;
  }
  const MappedFile container(argv[1]);
  if (!container.is_open()) {
    std::fputs("tessaro-bench-limit: cannot map the container\n", stderr);
    return 1;
  }
  const auto payload = tessaro::parse_payload(container.bytes());
  if (!payload) {
    std::fprintf(stderr, "tessaro-bench-limit: payload format: %s\n", payload.error().detail.c_str());
    return 1;
  }
  const std::wstring folder = argv[2];
  double inflate_ms = 0;
  double write_ms = 0;
  for (const tessaro::PayloadEntry& entry : payload->entries) {
    const double started = now_ms();
    const auto content = inflate_to_memory(entry);
    const double inflated = now_ms();
    if (!content) {
      std::fprintf(stderr, "tessaro-bench-limit: %s\n", content.error().c_str());
      return 1;
    }
    const auto written = write_and_flush(folder + L"\\" + wide(entry.name), *content);
    write_ms += now_ms() - inflated;
    inflate_ms += inflated - started;
    if (!written) {
      std::fprintf(stderr, "tessaro-bench-limit: writing failed with code %lu\n", written.error());
      return 1;
    }
  }
  std::printf("inflate_ms %.1f write_ms %.1f\n", inflate_ms, write_ms);
  return 0;
}
