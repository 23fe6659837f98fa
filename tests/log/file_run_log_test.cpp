// The log file itself: timed lines with CR LF, each flushed, and a line that cannot be written
// dropped without stopping the run.

#include "log/file_run_log.h"

#include <gtest/gtest.h>

#include "simulated_file_system.h"
#include "simulated_process.h"
#include "simulation_core.h"

namespace tessaro {
namespace {

const NativePath path = u"C:\\Logs\\setup.log";

class FileRunLogTest : public testing::Test {
 protected:
  FileRunLogTest() { files.add_directory(u"C:\\Logs"); }
  sim::SimulationCore core;
  sim::SimulatedFileSystem files{core};
  sim::SimulatedProcess clock{core};
};

TEST_F(FileRunLogTest, WritesEachLineWithItsTimeAndCrLfAndFlushesIt) {
  core.advance(5000);  // the system's clock, not yet the run's
  {
    auto log = FileRunLog::create(files, clock, path);
    ASSERT_TRUE(log);
    (*log)->write_line("first");
    core.advance(1234);
    (*log)->write_line("zweite \xC3\xBC");
    core.advance(1'000'000);
    (*log)->write_line("late");
    EXPECT_EQ(core.count(sim::Operation::flush_file_buffers), 3u);
  }
  EXPECT_EQ(files.content(path), "     0 first\r\n  1234 zweite \xC3\xBC\r\n1001234 late\r\n");
  EXPECT_EQ(files.open_handles(), 0u);
}

TEST_F(FileRunLogTest, TakesShortWritesUntilTheLineIsWhole) {
  files.max_write_chunk = 3;
  auto log = FileRunLog::create(files, clock, path);
  ASSERT_TRUE(log);
  (*log)->write_line("a longer line");
  EXPECT_EQ(files.content(path), "     0 a longer line\r\n");
}

TEST_F(FileRunLogTest, ALineThatCannotBeWrittenIsDroppedAndTheNextOneGoesOn) {
  auto log = FileRunLog::create(files, clock, path);
  ASSERT_TRUE(log);
  core.fail_operation(sim::Operation::write_file, u"", win32_error::disk_full, 1);
  (*log)->write_line("lost");
  (*log)->write_line("kept");
  EXPECT_EQ(files.content(path), "     0 kept\r\n");
}

TEST_F(FileRunLogTest, ReplacesAnEarlierLogButNotAFolder) {
  files.add_file(path, "old");
  ASSERT_TRUE(FileRunLog::create(files, clock, path));
  EXPECT_EQ(files.content(path), "");

  files.add_directory(u"C:\\Logs\\folder.log");
  const auto refused = FileRunLog::create(files, clock, u"C:\\Logs\\folder.log");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(files.is_directory(u"C:\\Logs\\folder.log"));
}

}  // namespace
}  // namespace tessaro
