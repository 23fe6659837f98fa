#include "log/file_run_log.h"

#include <cstdio>
#include <span>
#include <string>

#include "files/deletion.h"
#include "system/result.h"
#include "text/wide_text.h"

namespace tessaro {

Result<std::unique_ptr<FileRunLog>, IoError> FileRunLog::create(FileSystemApi& files, ProcessApi& clock,
                                                                const NativePath& path) {
  const WideString name = to_wide(path);
  // A log of an earlier run goes first: the file is created exclusively, like every file the
  // setup writes.
  if (auto deleted = delete_once(files, path); !deleted) {
    return std::unexpected(IoError::os(deleted.error()));
  }
  const auto file = files.create_file(name, file_access::generic_write, file_share::read, file_disposition::create_new);
  if (!file) return std::unexpected(IoError::os(file.error()));
  return std::unique_ptr<FileRunLog>(new FileRunLog(files, clock, *file));
}

FileRunLog::~FileRunLog() { files_.close_file(file_); }

void FileRunLog::write_line(std::string_view line) {
  const std::lock_guard lock(mutex_);
  char elapsed[24];
  std::snprintf(elapsed, sizeof elapsed, "%6llu ", static_cast<unsigned long long>(clock_.tick_count() - start_));
  const std::string text = elapsed + std::string(line) + "\r\n";
  std::span<const std::byte> rest = std::as_bytes(std::span(text));
  while (!rest.empty()) {
    const auto written = files_.write_file(file_, rest);
    if (!written || *written == 0 || *written > rest.size()) return;
    rest = rest.subspan(*written);
  }
  (void)files_.flush_file_buffers(file_);
}

}  // namespace tessaro
