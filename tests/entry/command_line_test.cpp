#include "entry/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessaro {
namespace {

using Expected = std::expected<CommandLineAction, UsageError>;

const Expected usage_error = std::unexpected(UsageError{});

Expected install(bool quiet, bool launch) { return Request{Install{.quiet = quiet, .launch = launch}}; }
Expected uninstall(bool quiet) { return Request{Uninstall{.quiet = quiet}}; }
const Expected notices = WriteNotices{};

struct Case {
  std::vector<std::string> arguments;
  Expected expected;
};

void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& a : c.arguments) shown += "[" + a + "] ";
    SCOPED_TRACE(shown);
    EXPECT_EQ(parse_command_line(c.arguments), c.expected);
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
      {{"--uninstall", "--no-launch"}, usage_error},
      {{"--no-launch", "--uninstall"}, usage_error},
      {{"--uninstall", "--license-notices"}, usage_error},
      {{"--license-notices", "--uninstall"}, usage_error},
      {{"--license-notices", "--quiet"}, usage_error},
      {{"--quiet", "--license-notices"}, usage_error},
      {{"--license-notices", "--no-launch"}, usage_error},
      {{"--no-launch", "--license-notices"}, usage_error},
      {{"--uninstall", "--quiet", "--no-launch"}, usage_error},
      {{"--uninstall", "--license-notices", "--quiet", "--no-launch"}, usage_error},
  });
}

TEST(ParseCommandLine, AFlagGivenTwiceIsAUsageError) {
  check({
      {{"--quiet", "--quiet"}, usage_error},
      {{"--no-launch", "--no-launch"}, usage_error},
      {{"--uninstall", "--uninstall"}, usage_error},
      {{"--license-notices", "--license-notices"}, usage_error},
      {{"--uninstall", "--quiet", "--uninstall"}, usage_error},
  });
}

TEST(ParseCommandLine, OnlyTheExactSpellingIsAFlag) {
  check({
      {{"--QUIET"}, usage_error},
      {{"--Uninstall"}, usage_error},
      {{"-quiet"}, usage_error},
      {{"/quiet"}, usage_error},
      {{"/uninstall"}, usage_error},
      {{"--quiet=1"}, usage_error},
      {{"--no-launch="}, usage_error},
      {{"--quiet "}, usage_error},
      {{" --quiet"}, usage_error},
      {{"--quiet\t"}, usage_error},
      {{""}, usage_error},
      {{"--quie"}, usage_error},
      {{"--license"}, usage_error},
      {{"--"}, usage_error},
      {{"quiet"}, usage_error},
      {{std::string("--quiet\0", 8)}, usage_error},
      {{"--quiet\xef\xbf\xbd"}, usage_error},
      {{"--help"}, usage_error},
  });
}

TEST(ParseCommandLine, AnUnknownArgumentSpoilsTheValidOnesAroundIt) {
  check({
      {{"--bogus", "--uninstall"}, usage_error},
      {{"--uninstall", "--bogus"}, usage_error},
      {{"", "--license-notices"}, usage_error},
      {{"--quiet", "x", "--no-launch"}, usage_error},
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
      {{"--log", "D:\\Protokoll Ã" "ber.txt"}, logged_install(false, true, "D:\\Protokoll Ã" "ber.txt")},
  });
}

TEST(ParseCommandLine, TheLogWithoutAValueTwiceOrWithTheNoticesIsAUsageError) {
  check({
      {{"--log"}, usage_error},
      {{"--quiet", "--log"}, usage_error},
      {{"--log", ""}, usage_error},
      {{"--log", "a.log", "--log", "b.log"}, usage_error},
      {{"--log", "a.log", "--license-notices"}, usage_error},
      {{"--license-notices", "--log", "a.log"}, usage_error},
      {{"--log=a.log"}, usage_error},
      {{"--LOG", "a.log"}, usage_error},
      {{"--log", "a.log", "--uninstall", "--no-launch"}, usage_error},
      {{"--log", "a.log", "b.log"}, usage_error},
  });
}

}  // namespace
}  // namespace tessaro
