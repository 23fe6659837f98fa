// What the runtime throws inside a run of the setup: an allocation that fails, or anything
// else thrown from inside a call of the port, ends the run as a failure with its reason, one
// message and a line in the log, with the lock released; never as the exit code of a cancel.

#include <gtest/gtest.h>

#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>

#include "setup_world.h"

namespace tessaro::test {
namespace {

const std::u16string lock_name = u"Local\\app.tessaro.desktop.setup";
const NativePath log_file = u"C:\\Users\\Ann\\Downloads\\setup.log";

// The number of the first fallible call of `operation` on a name ending in `subject`, in a
// run without faults, counted as the core counts them.
std::size_t call_number(const std::function<void(sim::SimulatedWindows&)>& prepare,
                        const std::function<int(sim::SimulatedWindows&)>& run_it, sim::Operation operation,
                        std::u16string_view subject) {
  sim::SimulatedWindows world;
  prepare(world);
  const std::size_t before = world.core.fallible_calls();
  run_it(world);
  std::size_t seen = 0;
  for (const sim::CallRecord& call : world.core.calls()) {
    if (!call.fallible) continue;
    ++seen;
    if (seen > before && call.operation == operation && call.subject.ends_with(subject)) return seen;
  }
  ADD_FAILURE() << "no call " << sim::operation_name(operation);
  return 0;
}

struct ThrownCase {
  const char* name;
  bool uninstall;
  sim::Operation operation;
  std::u16string subject;
  std::exception_ptr thrown;
  std::string message;
};

void PrintTo(const ThrownCase& c, std::ostream* out) { *out << c.name; }

class Thrown : public testing::TestWithParam<ThrownCase> {};

TEST_P(Thrown, EndsTheRunAsAFailureWithOneMessage) {
  const ThrownCase& c = GetParam();
  const Bytes payload = payload_of(release_files("new"));
  const auto prepare = [&](sim::SimulatedWindows& world) {
    if (c.uninstall) install_then_start_uninstaller(world, payload);
  };
  for (const bool logged : {false, true}) {
    SCOPED_TRACE(logged ? "with a log" : "without a log");
    const std::optional<std::string> log_path =
        logged ? std::optional<std::string>("C:\\Users\\Ann\\Downloads\\setup.log") : std::nullopt;
    const auto run_it = [&](sim::SimulatedWindows& world) {
      return c.uninstall ? run(world, Uninstall{.quiet = true, .log_path = log_path}, Bytes{})
                         : run(world, Install{.quiet = true, .launch = false, .log_path = log_path}, payload);
    };
    const std::size_t at = call_number(prepare, run_it, c.operation, c.subject);
    sim::SimulatedWindows world;
    prepare(world);
    world.core.throw_at_call(at, c.thrown);
    EXPECT_EQ(run_it(world), 1);
    EXPECT_EQ(world.process.standard_error(), c.message + "\n");
    EXPECT_FALSE(world.process.mutex_exists(lock_name));
    EXPECT_EQ(world.files.open_handles(), 0u);
    if (logged) {
      const std::string log = world.files.content(log_file).value_or("");
      const std::string reason = c.message.substr(c.message.find(": ") + 2);
      // Each line after the time since the start of the run.
      const std::size_t thrown = log.find(" thrown: " + reason + "\r\n");
      const std::size_t told = log.find(" error: " + c.message + "\r\n");
      EXPECT_NE(thrown, std::string::npos) << log;
      EXPECT_NE(told, std::string::npos) << log;
      EXPECT_LT(thrown, told) << log;
      EXPECT_TRUE(log.ends_with(" exit code 1\r\n")) << log;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, Thrown,
    testing::Values(
        ThrownCase{"AllocationWhileMakingTheFolder", false, sim::Operation::create_directory, u"tessaro",
                   std::make_exception_ptr(std::bad_alloc()), "Tessaro could not be installed: out of memory"},
        ThrownCase{"ThreadThatCannotStart", false, sim::Operation::move_file, u"lib.dll.tessaro-new",
                   std::make_exception_ptr(
                       std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "thread")),
                   "Tessaro could not be installed: internal error: thread: Resource temporarily unavailable"},
        ThrownCase{"AnythingElseAtTheRegistry", false, sim::Operation::reg_create_key, u"", std::make_exception_ptr(42),
                   "Tessaro could not be installed: internal error"},
        ThrownCase{"AllocationWhileUninstalling", true, sim::Operation::open_marked_for_deletion, u"lib.dll",
                   std::make_exception_ptr(std::bad_alloc()), "Tessaro could not be removed completely: out of memory"},
        ThrownCase{"RuntimeErrorWhileUninstalling", true, sim::Operation::reg_delete_tree, u"",
                   std::make_exception_ptr(std::runtime_error("broken")),
                   "Tessaro could not be removed completely: internal error: broken"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(Thrown, AnInteractiveRunShowsOneErrorBox) {
  const Bytes payload = payload_of(release_files("new"));
  const auto run_it = [&](sim::SimulatedWindows& world) { return run(world, Install{.launch = false}, payload); };
  const std::size_t at =
      call_number([](sim::SimulatedWindows&) {}, run_it, sim::Operation::create_directory, u"tessaro");
  sim::SimulatedWindows world;
  world.core.throw_at_call(at, std::make_exception_ptr(std::bad_alloc()));
  EXPECT_EQ(run_it(world), 1);
  ASSERT_EQ(world.dialogs.shown().size(), 1u);
  EXPECT_EQ(world.dialogs.shown()[0].text, "Tessaro could not be installed: out of memory");
}

}  // namespace
}  // namespace tessaro::test
