#include "entry/command_line.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "entry/usage_text.h"
#include "system/result.h"

namespace tessaro {
namespace {

// What a parse gives, a rejection as the problem line that the user reads.
using Expected = Result<CommandLineAction, std::string>;

Expected parsed(std::span<const std::string> arguments) {
  auto action = parse_command_line(arguments);
  if (!action) return std::unexpected(usage_problem_text(action.error()));
  return *action;
}

Expected rejected(std::string problem) { return std::unexpected(std::move(problem)); }
Expected unknown(std::string argument) { return rejected("unknown argument \"" + argument + "\""); }
Expected not_together(std::string first, std::string second) {
  return rejected("\"" + first + "\" and \"" + second + "\" do not go together");
}
Expected twice(std::string flag) { return rejected("\"" + flag + "\" is given twice"); }

Expected install(bool quiet, bool launch) { return Request{Install{.quiet = quiet, .launch = launch}}; }
Expected uninstall(bool quiet) { return Request{Uninstall{.quiet = quiet}}; }
const Expected notices = WriteNotices{};
const Expected usage = WriteUsage{};

struct Case {
  std::vector<std::string> arguments;
  Expected expected;
};

void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& a : c.arguments) shown += "[" + a + "] ";
    SCOPED_TRACE(shown);
    EXPECT_EQ(parsed(c.arguments), c.expected);
  }
}

TEST(ParseCommandLine, AcceptedCommandLinesGiveTheirRequest) {
  check({
      {{}, install(false, true)},
      {{"--quiet"}, install(true, false)},
      {{"--no-launch"}, install(false, false)},
      {{"--quiet", "--no-launch"}, install(true, false)},
      {{"--no-launch", "--quiet"}, install(true, false)},
      {{"--uninstall"}, uninstall(false)},
      {{"--uninstall", "--quiet"}, uninstall(true)},
      {{"--quiet", "--uninstall"}, uninstall(true)},
      {{"--license-notices"}, notices},
  });
}

TEST(ParseCommandLine, FlagsThatDoNotGoTogetherAreAUsageError) {
  check({
      {{"--uninstall", "--no-launch"}, not_together("--uninstall", "--no-launch")},
      {{"--no-launch", "--uninstall"}, not_together("--uninstall", "--no-launch")},
      {{"--uninstall", "--license-notices"}, not_together("--uninstall", "--license-notices")},
      {{"--license-notices", "--uninstall"}, not_together("--uninstall", "--license-notices")},
      {{"--license-notices", "--quiet"}, not_together("--license-notices", "--quiet")},
      {{"--quiet", "--license-notices"}, not_together("--license-notices", "--quiet")},
      {{"--license-notices", "--no-launch"}, not_together("--license-notices", "--no-launch")},
      {{"--no-launch", "--license-notices"}, not_together("--license-notices", "--no-launch")},
      {{"--uninstall", "--quiet", "--no-launch"}, not_together("--uninstall", "--no-launch")},
      {{"--uninstall", "--license-notices", "--quiet", "--no-launch"},
       not_together("--uninstall", "--license-notices")},
  });
}

TEST(ParseCommandLine, AFlagGivenTwiceIsAUsageError) {
  check({
      {{"--quiet", "--quiet"}, twice("--quiet")},
      {{"--no-launch", "--no-launch"}, twice("--no-launch")},
      {{"--uninstall", "--uninstall"}, twice("--uninstall")},
      {{"--license-notices", "--license-notices"}, twice("--license-notices")},
      {{"--uninstall", "--quiet", "--uninstall"}, twice("--uninstall")},
  });
}

TEST(ParseCommandLine, OnlyTheExactSpellingIsAFlag) {
  check({
      {{"--QUIET"}, unknown("--QUIET")},
      {{"--Uninstall"}, unknown("--Uninstall")},
      {{"-quiet"}, unknown("-quiet")},
      {{"/quiet"}, unknown("/quiet")},
      {{"/uninstall"}, unknown("/uninstall")},
      {{"--quiet=1"}, unknown("--quiet=1")},
      {{"--no-launch="}, unknown("--no-launch=")},
      {{"--quiet "}, unknown("--quiet ")},
      {{" --quiet"}, unknown(" --quiet")},
      {{"--quiet\t"}, rejected("unknown argument \"--quiet\\x09\"")},
      {{""}, unknown("")},
      {{"--quie"}, unknown("--quie")},
      {{"--license"}, unknown("--license")},
      {{"--"}, unknown("--")},
      {{"quiet"}, unknown("quiet")},
      {{std::string("--quiet\0", 8)}, rejected("unknown argument \"--quiet\\x00\"")},
      {{"--quiet\xef\xbf\xbd"}, unknown("--quiet\xef\xbf\xbd")},
  });
}

TEST(ParseCommandLine, AnUnknownArgumentSpoilsTheValidOnesAroundIt) {
  check({
      {{"--bogus", "--uninstall"}, unknown("--bogus")},
      {{"--uninstall", "--bogus"}, unknown("--bogus")},
      {{"", "--license-notices"}, unknown("")},
      {{"--quiet", "x", "--no-launch"}, unknown("x")},
  });
}

Expected logged_install(bool quiet, bool launch, std::string path) {
  return Request{Install{.quiet = quiet, .launch = launch, .log_path = std::move(path)}};
}
Expected logged_uninstall(bool quiet, std::string path) {
  return Request{Uninstall{.quiet = quiet, .log_path = std::move(path)}};
}

TEST(ParseCommandLine, TheLogTakesTheNextArgumentWhereverItStands) {
  check({
      {{"--log", "C:\\Logs\\setup.log"}, logged_install(false, true, "C:\\Logs\\setup.log")},
      {{"--quiet", "--log", "setup.log"}, logged_install(true, false, "setup.log")},
      {{"--log", "setup.log", "--quiet"}, logged_install(true, false, "setup.log")},
      {{"--no-launch", "--log", "a b.log"}, logged_install(false, false, "a b.log")},
      {{"--uninstall", "--log", "u.log", "--quiet"}, logged_uninstall(true, "u.log")},
      {{"--log", "u.log", "--uninstall"}, logged_uninstall(false, "u.log")},
      // The value is whatever follows, even a text that looks like a flag.
      {{"--log", "--quiet"}, logged_install(false, true, "--quiet")},
      {{"--log", "--log"}, logged_install(false, true, "--log")},
      {{"--log",
        "D:\\Protokoll Ã"
        "ber.txt"},
       logged_install(false, true,
                      "D:\\Protokoll Ã"
                      "ber.txt")},
  });
}

TEST(ParseCommandLine, TheLogWithoutAValueTwiceOrWithTheNoticesIsAUsageError) {
  const Expected needs_path = rejected("\"--log\" needs the path of the log file after it");
  check({
      {{"--log"}, needs_path},
      {{"--quiet", "--log"}, needs_path},
      {{"--log", ""}, needs_path},
      {{"--log", "a.log", "--log", "b.log"}, twice("--log")},
      {{"--log", "a.log", "--license-notices"}, not_together("--license-notices", "--log")},
      {{"--license-notices", "--log", "a.log"}, not_together("--license-notices", "--log")},
      {{"--log=a.log"}, unknown("--log=a.log")},
      {{"--LOG", "a.log"}, unknown("--LOG")},
      {{"--log", "a.log", "--uninstall", "--no-launch"}, not_together("--uninstall", "--no-launch")},
      {{"--log", "a.log", "b.log"}, unknown("b.log")},
  });
}

TEST(ParseCommandLine, HelpAloneAsksForTheUsageAndWithAnythingElseIsAUsageError) {
  check({
      {{"--help"}, usage},
      {{"-h"}, usage},
      {{"/?"}, usage},
      {{"--help", "--quiet"}, rejected("\"--help\" goes with no other argument")},
      {{"--uninstall", "-h"}, rejected("\"-h\" goes with no other argument")},
      {{"/?", "/?"}, rejected("\"/?\" goes with no other argument")},
      {{"--log", "a.log", "--help"}, rejected("\"--help\" goes with no other argument")},
      // Only these spellings.
      {{"-help"}, unknown("-help")},
      {{"/h"}, unknown("/h")},
      {{"-?"}, unknown("-?")},
      {{"--HELP"}, unknown("--HELP")},
      {{"/?x"}, unknown("/?x")},
      // As the value of the log it is a file name.
      {{"--log", "--help"}, logged_install(false, true, "--help")},
  });
}

TEST(QuotedArgument, ControlCharactersAreSpelledOutSoTheProblemStaysOneLine) {
  EXPECT_EQ(quoted_argument("--quiet"), "\"--quiet\"");
  EXPECT_EQ(quoted_argument(""), "\"\"");
  EXPECT_EQ(quoted_argument("a\nb\r\x7F"), "\"a\\x0Ab\\x0D\\x7F\"");
  EXPECT_EQ(quoted_argument("Protokoll \xC3\xBC"), "\"Protokoll \xC3\xBC\"");
}

}  // namespace
}  // namespace tessaro
