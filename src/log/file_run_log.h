#pragma once
// The log file of a run ("--log PATH"): UTF-8 lines, each written and flushed on its own, so
// that a run that dies leaves every line it wrote before.

#include <expected>
#include <memory>
#include <mutex>
#include <string_view>

#include "messages/errors.h"
#include "system/file_system_api.h"
#include "system/run_log.h"
#include "system/wide_string.h"

namespace tessaro {

class FileRunLog final : public RunLog {
 public:
  // Replaces the file at path with an empty log. The file-system calls of the log itself
  // are never logged: `files` is the undecorated port.
  static std::expected<std::unique_ptr<FileRunLog>, IoError> create(FileSystemApi& files, const NativePath& path);

  FileRunLog(const FileRunLog&) = delete;
  FileRunLog& operator=(const FileRunLog&) = delete;
  ~FileRunLog() override;

  // The line and CR LF, then a flush, one line at a time whatever the threads. A line that
  // cannot be written is dropped: the run does not stop for its log once the log exists.
  void write_line(std::string_view line) override;

 private:
  FileRunLog(FileSystemApi& files, FileHandle file) : files_(files), file_(file) {}

  FileSystemApi& files_;
  FileHandle file_;
  std::mutex mutex_;
};

}  // namespace tessaro
