// The whole entry on the simulated Windows: what it hands to the setup driver, and that a
// command line it does not accept or the notices leave the world untouched.

#include "entry/run_entry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/run_setup.h"
#include "entry/notices_text.h"
#include "simulated_windows.h"

namespace tessaro {
namespace {

void set_command_line(sim::SimulatedWindows& world, std::vector<std::u16string> arguments) {
  arguments.insert(arguments.begin(), u"C:\\Users\\Ann\\Downloads\\tessaro-setup.exe");
  world.process.arguments = std::move(arguments);
}

struct PassedOn {
  std::vector<std::u16string> arguments;
  Request request;
  std::vector<std::byte> payload;
};

TEST(RunEntry, ARequestRunsTheDriverAndEndsWithItsCode) {
  const std::vector<std::byte> not_a_payload = {std::byte{'T'}, std::byte{'S'}, std::byte{0}};
  const std::vector<PassedOn> cases = {
      {{u"--quiet"}, Install{.quiet = true, .launch = false}, {}},
      {{u"--no-launch", u"--quiet"}, Install{.quiet = true, .launch = false}, not_a_payload},
      {{u"--quiet", u"--uninstall"}, Uninstall{.quiet = true}, {}},
      {{u"--uninstall", u"--quiet"}, Uninstall{.quiet = true}, not_a_payload},
  };
  for (const PassedOn& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments.size()) + " arguments, payload of " +
                 std::to_string(c.payload.size()));
    sim::SimulatedWindows through_entry;
    set_command_line(through_entry, c.arguments);
    const ExitCode code = run_entry(through_entry.api(), c.payload);

    sim::SimulatedWindows direct;
    const ExitCode expected = run_setup(direct.api(), c.request, c.payload);

    EXPECT_EQ(code, expected);
    EXPECT_NE(through_entry.process.standard_error(), "");  // the quiet run said why it failed
    EXPECT_EQ(through_entry.process.standard_error(), direct.process.standard_error());
    EXPECT_EQ(through_entry.process.standard_output(), "");
    EXPECT_EQ(through_entry.state(), direct.state()) << sim::difference(through_entry.state(), direct.state());
  }
}

TEST(RunEntry, AUsageErrorTouchesNothingAndTakesNoLock) {
  for (const std::vector<std::u16string>& arguments : std::vector<std::vector<std::u16string>>{
           {u"--uninstall", u"--no-launch"}, {u"/quiet"}, {u"--bogus", u"--quiet"}}) {
    sim::SimulatedWindows world;
    const sim::WorldState before = world.state();
    set_command_line(world, arguments);
    EXPECT_EQ(run_entry(world.api(), {}), ExitCode::usage);
    EXPECT_EQ(world.state(), before);
    EXPECT_EQ(world.core.count(sim::Operation::create_mutex), 0u);
    EXPECT_EQ(world.core.count(sim::Operation::get_user_preferred_ui_languages), 0u);
    EXPECT_EQ(world.dialogs.shown().size(), 0u);
    EXPECT_NE(world.process.standard_error(), "");
  }
}

TEST(RunEntry, TheNoticesAreAllItDoes) {
  sim::SimulatedWindows world;
  const sim::WorldState before = world.state();
  set_command_line(world, {u"--license-notices"});
  EXPECT_EQ(run_entry(world.api(), {}), ExitCode::success);
  EXPECT_EQ(world.process.standard_output(), std::string(NOTICES_TEXT));
  EXPECT_EQ(world.process.standard_error(), "");
  EXPECT_EQ(world.state(), before);
  EXPECT_EQ(world.core.count(sim::Operation::create_mutex), 0u);
}

}  // namespace
}  // namespace tessaro
