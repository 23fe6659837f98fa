// Staging a payload on a real disk, against the plain way of doing the same work.
//
//   stage_payload_bench stage CONTAINER FOLDER     stage every entry, print the time
//   stage_payload_bench baseline CONTAINER         map and read the container, stage nothing
//   stage_payload_bench compare CONTAINER FOLDER [ROUNDS]
//       alternately time stage_payload and plain zlib inflating each entry into memory, then
//       writing and flushing the same bytes; print every round and the medians
//
// "stage" and "baseline" differ only by the staging, so the difference of their peak
// resident sizes (/usr/bin/time -v) is the memory that staging takes.

#include "payload/stage_payload.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "messages/reason_text.h"
#include "payload/payload.h"
#include "posix_file_system.h"
#include "text/wide_text.h"

namespace {

using Clock = std::chrono::steady_clock;

// The container mapped read-only, as the executable's resource is.
class MappedFile {
 public:
  explicit MappedFile(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat status {};
    if (::fstat(fd, &status) == 0 && status.st_size > 0) {
      size_ = static_cast<std::size_t>(status.st_size);
      void* view = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
      view_ = view == MAP_FAILED ? nullptr : view;
    }
    ::close(fd);
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile() {
    if (view_ != nullptr) ::munmap(view_, size_);
  }
  bool is_open() const { return view_ != nullptr; }
  std::span<const std::byte> bytes() const { return {static_cast<const std::byte*>(view_), size_}; }

 private:
  void* view_ = nullptr;
  std::size_t size_ = 0;
};

double milliseconds_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Brings every page of the range into memory, as staging does by reading the streams.
unsigned read_every_page(std::span<const std::byte> range) {
  unsigned sum = 0;
  for (std::size_t i = 0; i < range.size(); i += 4096) sum += std::to_integer<unsigned>(range[i]);
  return sum;
}

bool stage(const tessaro::Payload& payload, const std::string& folder, double& elapsed) {
  tessaro::bench::PosixFileSystem files;
  const auto start = Clock::now();
  const auto staged = tessaro::stage_payload(files, tessaro::system_threads(), tessaro::native_path(folder), payload);
  elapsed = milliseconds_since(start);
  if (!staged) std::fprintf(stderr, "stage_payload failed (reason index %zu)\n", staged.error().index());
  return staged.has_value();
}

// The plain way: the whole content in memory, then one write loop and fsync.
bool inflate_write_flush(const tessaro::Payload& payload, const std::string& folder, double& elapsed) {
  const auto start = Clock::now();
  for (const tessaro::PayloadEntry& entry : payload.entries) {
    std::vector<Bytef> content(static_cast<std::size_t>(entry.size));
    uLongf length = static_cast<uLongf>(content.size());
    uLong consumed = static_cast<uLong>(entry.stored.size());
    if (uncompress2(content.data(), &length, reinterpret_cast<const Bytef*>(entry.stored.data()), &consumed) != Z_OK ||
        length != content.size()) {
      std::fprintf(stderr, "plain inflate of %.*s failed\n", static_cast<int>(entry.name.size()), entry.name.data());
      return false;
    }
    const std::string path = folder + "/" + std::string(entry.name) + ".plain";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    for (std::size_t done = 0; done < content.size();) {
      const ssize_t written = ::write(fd, content.data() + done, content.size() - done);
      if (written <= 0) return false;
      done += static_cast<std::size_t>(written);
    }
    const bool flushed = ::fsync(fd) == 0;
    ::close(fd);
    if (!flushed) return false;
  }
  elapsed = milliseconds_since(start);
  return true;
}

double median(std::vector<double> values) {
  std::ranges::sort(values);
  return values[values.size() / 2];
}

int usage() {
  std::fputs(
      "usage: stage_payload_bench stage CONTAINER FOLDER | baseline CONTAINER |"
      " compare CONTAINER FOLDER [ROUNDS]\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.size() < 2) return usage();
  const MappedFile container(argv[2]);
  if (!container.is_open()) {
    std::fprintf(stderr, "cannot map %s\n", argv[2]);
    return 1;
  }
  const unsigned touched = read_every_page(container.bytes());
  const auto payload = tessaro::parse_payload(container.bytes());
  if (!payload) {
    std::fprintf(stderr, "%s\n", tessaro::bad_payload_text(tessaro::to_bad_payload(payload.error())).c_str());
    return 1;
  }
  std::uint64_t total = 0;
  for (const auto& entry : payload->entries) total += entry.size;
  std::printf("container: %zu bytes, %zu entries, %llu bytes inflated (page sum %u)\n", container.bytes().size(),
              payload->entries.size(), static_cast<unsigned long long>(total), touched);

  if (args[0] == "baseline" && args.size() == 2) return 0;
  if (args.size() < 3) return usage();
  const std::string folder(args[2]);
  std::filesystem::create_directories(folder);

  if (args[0] == "stage") {
    double elapsed = 0;
    if (!stage(*payload, folder, elapsed)) return 1;
    std::printf("stage_payload: %.1f ms\n", elapsed);
    return 0;
  }
  if (args[0] == "compare") {
    const int rounds = args.size() > 3 ? std::max(1, std::atoi(argv[4])) : 5;
    std::vector<double> staged_times, plain_times;
    for (int round = 1; round <= rounds; ++round) {
      double staged = 0, plain = 0;
      if (!stage(*payload, folder, staged) || !inflate_write_flush(*payload, folder, plain)) return 1;
      staged_times.push_back(staged);
      plain_times.push_back(plain);
      std::printf("round %d: stage_payload %.1f ms, inflate in memory + write + flush %.1f ms\n", round, staged, plain);
    }
    const double s = median(staged_times), p = median(plain_times);
    std::printf("median: stage_payload %.1f ms, inflate in memory + write + flush %.1f ms, ratio %.3f\n", s, p, s / p);
    return 0;
  }
  return usage();
}
