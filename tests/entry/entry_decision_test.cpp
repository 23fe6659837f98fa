#include "entry/entry_decision.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entry/notices_text.h"
#include "simulated_process.h"
#include "simulation_core.h"
#include "text/wide_text.h"

namespace tessaro {
namespace {

struct EntryRun {
  sim::SimulationCore core;
  sim::SimulatedProcess process{core};

  explicit EntryRun(std::vector<std::u16string> arguments) {
    arguments.insert(arguments.begin(), u"C:\\Users\\Ann\\Downloads\\tessaro-setup.exe");
    process.arguments = std::move(arguments);
  }
};

TEST(DecideEntry, UsageErrorsEndWithCodeTwoHavingDoneNothingElse) {
  const std::vector<std::vector<std::u16string>> command_lines = {
      {u"--QUIET"},
      {u"-quiet"},
      {u"/quiet"},
      {u"--quiet=yes"},
      {u"--quiet "},
      {u""},
      {u"--quiet", u"--quiet"},
      {u"--uninstall", u"--no-launch"},
      {u"--license-notices", u"--quiet"},
      {u"--nonsense", u"--license-notices"},
      // A lone surrogate after a flag: never a flag, whatever it is converted to.
      {std::u16string(u"--quiet") + char16_t(0xD800)},
      {std::u16string(1, char16_t(0xDC00))},
      // As the log's value it would name another file than the one meant.
      {u"--log", std::u16string(u"C:\\Logs\\") + char16_t(0xD800) + u".log"},
      {u"--log"},
  };
  for (const auto& arguments : command_lines) {
    EntryRun run(arguments);
    SCOPED_TRACE(from_wide_lossy(arguments.front()));
    EXPECT_EQ(decide_entry(run.process), EntryDecision{EntryExit{ExitCode::usage}});
    EXPECT_EQ(run.process.standard_output(), "");
    EXPECT_EQ(run.process.standard_error(), "");
    EXPECT_EQ(run.core.operations(), std::vector<std::string>{"command_line_arguments"});
  }
}

TEST(DecideEntry, ARequestIsHandedOnWithoutAnyOtherCall) {
  EntryRun run({u"--quiet", u"--uninstall"});
  const Request quiet_uninstall = Uninstall{.quiet = true};
  EXPECT_EQ(decide_entry(run.process), EntryDecision{quiet_uninstall});
  EXPECT_EQ(run.core.operations(), std::vector<std::string>{"command_line_arguments"});

  EntryRun plain({});
  const Request interactive = Install{.quiet = false, .launch = true};
  EXPECT_EQ(decide_entry(plain.process), EntryDecision{interactive});
}

TEST(DecideEntry, ACommandLineThatCannotBeReadIsNotActedOn) {
  EntryRun run({});
  run.core.fail_operation("command_line_arguments", u"", win32_error::not_enough_memory);
  EXPECT_EQ(decide_entry(run.process), EntryDecision{EntryExit{ExitCode::usage}});
  EXPECT_EQ(run.process.standard_output(), "");
}

TEST(DecideEntry, NoticesAreWrittenToStandardOutputExactlyAsStored) {
  EntryRun run({u"--license-notices"});
  EXPECT_EQ(decide_entry(run.process), EntryDecision{EntryExit{ExitCode::success}});
  EXPECT_EQ(run.process.standard_output(), std::string(NOTICES_TEXT));
  EXPECT_EQ(run.process.standard_error(), "");
}

TEST(DecideEntry, NoticesWithoutStandardOutputAreDroppedAndTheRunSucceeds) {
  EntryRun run({u"--license-notices"});
  run.process.has_standard_output = false;
  EXPECT_EQ(decide_entry(run.process), EntryDecision{EntryExit{ExitCode::success}});
  EXPECT_EQ(run.core.count("write_standard"), 0u);
  EXPECT_EQ(run.process.standard_error(), "");
}

TEST(DecideEntry, AFailingWriteOfTheNoticesEndsWithCodeOne) {
  for (const Win32Code code : {win32_error::invalid_handle, win32_error::disk_full, 232u /* pipe closing */}) {
    EntryRun run({u"--license-notices"});
    run.core.fail_operation("write_standard", u"stdout", code);
    EXPECT_EQ(decide_entry(run.process), EntryDecision{EntryExit{ExitCode::failed}});
    EXPECT_EQ(run.process.standard_output(), "");
    EXPECT_EQ(run.process.standard_error(), "");
  }
}

}  // namespace
}  // namespace tessaro
