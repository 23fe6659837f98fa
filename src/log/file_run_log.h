#pragma once
// The log file of a run ("--log PATH"): UTF-8 lines, each written and flushed on its own, so
// that a run that dies leaves every line it wrote before. Each line starts with the
// milliseconds since the log was made, which is the start of the run.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>

#include "errors/errors.h"
#include "system/file_system_api.h"
#include "system/process_api.h"
#include "system/result.h"
#include "system/run_log.h"
#include "system/wide_string.h"

namespace tessaro {

class FileRunLog final : public RunLog {
 public:
  // Replaces the file at path with an empty log. The calls of the log itself are never
  // logged: `files` and `clock` (whose tick count times the lines) are the undecorated port.
  static Result<std::unique_ptr<FileRunLog>, IoError> create(FileSystemApi& files, ProcessApi& clock,
                                                             const NativePath& path);

  FileRunLog(const FileRunLog&) = delete;
  FileRunLog& operator=(const FileRunLog&) = delete;
  ~FileRunLog() override;

  // The time, the line and CR LF, then a flush, one line at a time whatever the threads. A
  // line that cannot be written is dropped: the run does not stop for its log once the log
  // exists.
  void write_line(std::string_view line) override;

 private:
  FileRunLog(FileSystemApi& files, ProcessApi& clock, FileHandle file)
      : files_(files), clock_(clock), file_(file), start_(clock.tick_count()) {}

  FileSystemApi& files_;
  ProcessApi& clock_;
  FileHandle file_;
  std::uint64_t start_;
  std::mutex mutex_;
};

}  // namespace tessaro
