#include "files/file_retry.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "files/deletion.h"
#include "retry_world.h"
#include "simulated_file_system.h"
#include "simulated_process.h"
#include "simulation_core.h"
#include "text/wide_text.h"

namespace tessaro {
namespace {

using test::folder;
const NativePath file_a = u"C:\\T\\a.dll";
const NativePath file_b = u"C:\\T\\b.dll";

struct World : test::RetryWorld {
  World() { files.add_file(file_a, "A"); }
};

struct RetryCase {
  std::string label;
  std::function<void(World&)> arrange;
  std::function<Win32Result<>(FileRetry&)> step;
  Win32Result<> result;
  std::uint32_t slept;                 // on the virtual clock
  std::optional<std::string> a_after;  // the content at a.dll afterwards
};

void PrintTo(const RetryCase& c, std::ostream* out) { *out << c.label; }

class Retrying : public testing::TestWithParam<RetryCase> {};

TEST_P(Retrying, WaitsOnlyForWhatWaitingCanCure) {
  World world;
  GetParam().arrange(world);
  EXPECT_EQ(GetParam().step(world.retry), GetParam().result);
  EXPECT_EQ(world.process.slept_milliseconds(), GetParam().slept);
  EXPECT_EQ(world.files.content(file_a), GetParam().a_after);
}

const auto delete_a = [](FileRetry& r) { return r.delete_file(file_a); };
const auto b_over_a = [](FileRetry& r) { return r.move_file_replace(file_b, file_a); };
const auto with_b = [](World& w) { w.files.add_file(file_b, "B"); };

// Pauses of 10, 20, 40, 80, 160, 320 ms, then 500 ms each, 4000 ms in all.
INSTANTIATE_TEST_SUITE_P(
    Cases, Retrying,
    testing::Values(
        RetryCase{"a free file goes at once", [](World&) {}, delete_a, {}, 0, std::nullopt},
        RetryCase{"a read-only file loses the attribute, then goes at once",
                  [](World& w) { w.files.set_attributes(file_a, file_attribute::read_only); },
                  delete_a,
                  {},
                  0,
                  std::nullopt},
        RetryCase{"a file held for 300 ms goes after five pauses",
                  [](World& w) { w.files.hold_open(file_a, 300); },
                  delete_a,
                  {},
                  310,
                  std::nullopt},
        RetryCase{"a file held for good is still held once the patience is spent",
                  [](World& w) { w.files.hold_open(file_a); }, delete_a,
                  std::unexpected(win32_error::sharing_violation), file_retry_patience_milliseconds, "A"},
        RetryCase{
            "a delete pending elsewhere is waited for",
            [](World& w) { w.core.fail_operation(sim::Operation::delete_file, file_a, win32_error::access_denied, 2); },
            delete_a,
            {},
            30,
            std::nullopt},
        RetryCase{"a lock violation is waited for",
                  [](World& w) {
                    w.core.fail_operation(sim::Operation::delete_file, file_a, win32_error::lock_violation, 1);
                  },
                  delete_a,
                  {},
                  10,
                  std::nullopt},
        RetryCase{"a folder is no file: no wait", [](World& w) { w.files.add_directory(folder + u"\\d"); },
                  [](FileRetry& r) { return r.delete_file(folder + u"\\d"); },
                  std::unexpected(win32_error::access_denied), 0, "A"},
        RetryCase{"another error is final at once",
                  [](World& w) { w.core.fail_operation(sim::Operation::delete_file, file_a, win32_error::io_device); },
                  delete_a, std::unexpected(win32_error::io_device), 0, "A"},
        RetryCase{"a replacing rename clears a read-only target",
                  [](World& w) {
                    with_b(w);
                    w.files.set_attributes(file_a, file_attribute::read_only);
                  },
                  b_over_a,
                  {},
                  0,
                  "B"},
        RetryCase{"a rename that never replaces stops at a taken name", with_b,
                  [](FileRetry& r) { return r.move_file(file_b, file_a); },
                  std::unexpected(win32_error::already_exists), 0, "A"},
        RetryCase{"a held source of a rename is waited for",
                  [](World& w) {
                    with_b(w);
                    w.files.hold_open(file_b, 100);
                  },
                  b_over_a,
                  {},
                  150,
                  "B"}));

TEST(ClearReadOnly, KeepsEveryOtherAttribute) {
  World world;
  world.files.set_attributes(file_a, file_attribute::read_only | file_attribute::hidden | file_attribute::system);
  EXPECT_EQ(clear_read_only(world.files, file_a), ReadOnlyCheck::Cleared);
  EXPECT_EQ(world.files.attributes(file_a), file_attribute::hidden | file_attribute::system);
  EXPECT_EQ(clear_read_only(world.files, file_a), ReadOnlyCheck::Other);
  EXPECT_EQ(clear_read_only(world.files, folder), ReadOnlyCheck::Folder);
  EXPECT_EQ(clear_read_only(world.files, folder + u"\\missing"), ReadOnlyCheck::Other);
}

// The patience belongs to the run: once it is spent, a second held file is not waited for.
TEST(Patience, IsSpentOncePerRun) {
  World world;
  world.files.add_file(file_b, "B");
  world.files.hold_open(file_a);
  world.files.hold_open(file_b);
  EXPECT_EQ(world.retry.delete_file(file_a), std::unexpected(win32_error::sharing_violation));
  const std::size_t pauses = world.process.sleeps();
  EXPECT_EQ(world.retry.delete_file(file_b), std::unexpected(win32_error::sharing_violation));
  EXPECT_EQ(world.process.sleeps(), pauses);
  EXPECT_EQ(world.process.slept_milliseconds(), file_retry_patience_milliseconds);
}

// What the log shows a supporter: each pause, the moment the patience ran out, and a file that
// a best-effort deletion had to leave.
TEST(RetryLog, SaysWhatWasDoneAboutEachRefusal) {
  World world;
  world.files.add_file(file_b, "B");
  world.files.hold_open(file_a, 25);
  EXPECT_TRUE(world.retry.delete_file(file_a));
  world.files.hold_open(file_b);
  delete_if_possible(world.retry, file_b);
  delete_if_possible(world.retry, folder + u"\\missing.dll");
  std::vector<std::string> expected = {"retry: after a pause of 10 ms", "retry: after a pause of 20 ms"};
  for (const int pause : {40, 80, 160, 320, 500, 500, 500, 500, 500, 500}) {
    expected.push_back("retry: after a pause of " + std::to_string(pause) + " ms");
  }
  expected.push_back("retry: after a pause of 370 ms");
  expected.push_back("given up: other processes held files for 4000 ms in all");
  expected.push_back("ignored: C:\\T\\b.dll stays");
  EXPECT_EQ(world.log.lines, expected);
}

}  // namespace
}  // namespace tessaro
