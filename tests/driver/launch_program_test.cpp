// Starting a program: its path as the application and, quoted, as the whole command line.

#include "driver/launch_program.h"

#include <gtest/gtest.h>

#include "simulated_process.h"

namespace tessaro {
namespace {

TEST(LaunchProgram, APathWithoutAFolderIsItsOwnWorkingDirectory) {
  sim::SimulationCore core;
  sim::SimulatedProcess process(core);
  ASSERT_TRUE(launch_program(process, u"tessaro-desktop.exe"));
  ASSERT_EQ(process.started().size(), 1u);
  EXPECT_EQ(process.started()[0].application, u"tessaro-desktop.exe");
  EXPECT_EQ(process.started()[0].command_line, u"\"tessaro-desktop.exe\"");
  EXPECT_EQ(process.started()[0].working_directory, u"tessaro-desktop.exe");
  EXPECT_EQ(process.open_handles(), 0u);
}

}  // namespace
}  // namespace tessaro
