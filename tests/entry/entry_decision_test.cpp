#include "entry/entry_decision.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entry/notices_text.h"
#include "entry/usage_text.h"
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

// What a command line that is not accepted leaves on standard error: its problem line, then
// the usage text; nothing else is done.
struct Rejection {
  std::vector<std::u16string> arguments;
  std::string problem;
};

TEST(DecideEntry, UsageErrorsSayWhatWasNotAcceptedAndEndWithCodeTwo) {
  const std::vector<Rejection> rejections = {
      {{u"--QUIET"}, "unknown argument \"--QUIET\""},
      {{u"/quiet"}, "unknown argument \"/quiet\""},
      {{u"--quiet=yes"}, "unknown argument \"--quiet=yes\""},
      {{u""}, "unknown argument \"\""},
      {{u"--quiet", u"--quiet"}, "\"--quiet\" is given twice"},
      {{u"--uninstall", u"--no-launch"}, "\"--uninstall\" and \"--no-launch\" do not go together"},
      {{u"--license-notices", u"--quiet"}, "\"--license-notices\" and \"--quiet\" do not go together"},
      {{u"--nonsense", u"--license-notices"}, "unknown argument \"--nonsense\""},
      {{u"--help", u"--quiet"}, "\"--help\" goes with no other argument"},
      {{u"--log"}, "\"--log\" needs the path of the log file after it"},
      // A lone surrogate: never a flag, whatever it is converted to.
      {{u"--quiet", std::u16string(u"--quiet") + char16_t(0xD800)}, "argument 2 is not valid Unicode text"},
      {{std::u16string(1, char16_t(0xDC00))}, "argument 1 is not valid Unicode text"},
      // As the log's value it would name another file than the one meant.
      {{u"--log", std::u16string(u"C:\\Logs\\") + char16_t(0xD800) + u".log"}, "argument 2 is not valid Unicode text"},
  };
  for (const Rejection& rejection : rejections) {
    EntryRun run(rejection.arguments);
    SCOPED_TRACE(rejection.problem);
    EXPECT_EQ(decide_entry(run.process), EntryDecision{EntryExit{ExitCode::usage}});
    EXPECT_EQ(run.process.standard_output(), "");
    EXPECT_EQ(run.process.standard_error(), rejection.problem + "\n" + usage_text());
    EXPECT_EQ(run.core.count(sim::Operation::create_mutex) + run.core.count(sim::Operation::message_box), 0u);
  }
}

TEST(DecideEntry, TheHelpSpellingsWriteTheUsageToStandardOutput) {
  for (const std::u16string help : {u"--help", u"-h", u"/?"}) {
    EntryRun run({help});
    EXPECT_EQ(decide_entry(run.process), EntryDecision{EntryExit{ExitCode::success}});
    EXPECT_EQ(run.process.standard_output(), usage_text());
    EXPECT_EQ(run.process.standard_error(), "");
  }
  EntryRun without_output({u"--help"});
  without_output.process.has_standard_output = false;
  EXPECT_EQ(decide_entry(without_output.process), EntryDecision{EntryExit{ExitCode::success}});
  EntryRun failing({u"/?"});
  failing.core.fail_operation(sim::Operation::write_standard, u"stdout", win32_error::disk_full);
  EXPECT_EQ(decide_entry(failing.process), EntryDecision{EntryExit{ExitCode::failed}});
}

TEST(DecideEntry, TheUsageTextNamesEveryOptionInLinesOfAtMostEightyCharacters) {
  const std::string text = usage_text();
  for (const char* option :
       {"--quiet", "--no-launch", "--uninstall", "--log FILE", "--license-notices", "--help, -h, /?"}) {
    EXPECT_NE(text.find(option), std::string::npos) << option;
  }
  EXPECT_TRUE(text.ends_with("\n"));
  std::size_t start = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    EXPECT_LE(end - start, 80u) << text.substr(start, end - start);
    start = end + 1;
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
  run.core.fail_operation(sim::Operation::command_line_arguments, u"", win32_error::not_enough_memory);
  EXPECT_EQ(decide_entry(run.process), EntryDecision{EntryExit{ExitCode::usage}});
  EXPECT_EQ(run.process.standard_output(), "");
  EXPECT_EQ(run.process.standard_error(), "the command line could not be read\n" + usage_text());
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
  EXPECT_EQ(run.core.count(sim::Operation::write_standard), 0u);
  EXPECT_EQ(run.process.standard_error(), "");
}

TEST(DecideEntry, AFailingWriteOfTheNoticesEndsWithCodeOne) {
  for (const Win32Code code : {win32_error::invalid_handle, win32_error::disk_full, 232u /* pipe closing */}) {
    EntryRun run({u"--license-notices"});
    run.core.fail_operation(sim::Operation::write_standard, u"stdout", code);
    EXPECT_EQ(decide_entry(run.process), EntryDecision{EntryExit{ExitCode::failed}});
    EXPECT_EQ(run.process.standard_output(), "");
    EXPECT_EQ(run.process.standard_error(), "");
  }
}

}  // namespace
}  // namespace tessaro
