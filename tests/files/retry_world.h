#pragma once
// A simulated volume with the folder C:\T, and the run's patient retries on it, with their log.

#include <string>
#include <string_view>
#include <vector>

#include "files/file_retry.h"
#include "simulated_file_system.h"
#include "simulated_process.h"
#include "simulated_threads.h"
#include "simulation_core.h"

namespace tessaro::test {

inline const NativePath folder = u"C:\\T";

struct NotedLog final : RunLog {
  void write_line(std::string_view line) override { lines.emplace_back(line); }
  std::vector<std::string> lines;
};

struct RetryWorld {
  RetryWorld() { files.add_directory(folder); }
  sim::SimulationCore core;
  sim::SimulatedFileSystem files{core};
  sim::SimulatedProcess process{core};
  sim::SimulatedThreads threads{4};
  NotedLog log;
  FileRetry retry{files, process, log};
};

}  // namespace tessaro::test
