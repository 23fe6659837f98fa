// A reinstall or an update leaves an installed file that already holds its entry's bytes as it
// is: no staging file, no move, no backup. Anything else about it (other bytes of the same
// length, more or fewer bytes, an attribute that the install does not give its files) gets the
// payload's file as before.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "setup_world.h"
#include "text/wide_text.h"

namespace tessaro::test {
namespace {

// The calls recorded since `from`, as "operation subject".
std::vector<std::string> calls_since(const sim::SimulatedWindows& world, std::size_t from) {
  std::vector<std::string> calls;
  const auto& recorded = world.core.calls();
  for (std::size_t i = from; i < recorded.size(); ++i) {
    calls.push_back(recorded[i].operation + " " + from_wide_lossy(recorded[i].subject));
  }
  return calls;
}

// The calls that changed or made the installed file of an entry, or its staging or backup file:
// all but the reads of the installed file.
std::vector<std::string> file_changes(const std::vector<std::string>& calls, std::string_view entry) {
  const std::string path = from_wide_lossy(installed(entry));
  const std::string reads[] = {"create_file " + path, "read_file " + path, "close_file " + path,
                               "final_path_name " + path};
  std::vector<std::string> changes;
  for (const std::string& call : calls) {
    const std::string subject = call.substr(call.find(' ') + 1);
    const bool about_entry = subject == path || subject == path + ".tessaro-new" || subject == path + ".tessaro-old";
    if (about_entry && std::ranges::find(reads, call) == std::end(reads)) changes.push_back(call);
  }
  return changes;
}

// The entries of the release but the program, whose content the test payloads segment, so that
// it comes in several pieces and is always staged.
std::vector<std::string> files_but_the_program(const std::vector<PayloadFile>& files) {
  std::vector<std::string> names;
  for (const PayloadFile& file : files) {
    if (file.role != program_role) names.push_back(file.name);
  }
  return names;
}

TEST(UnchangedFiles, AReinstallLeavesEveryFileThatHoldsItsBytesAlone) {
  sim::SimulatedWindows world;
  const auto files = release_files("new");
  ASSERT_EQ(quiet_install(world, files), 0);
  const sim::WorldState before = world.state();
  const std::size_t from = world.core.calls().size();
  EXPECT_EQ(quiet_install(world, files), 0);
  EXPECT_EQ(world.state(), before) << sim::difference(before, world.state());
  const std::vector<std::string> calls = calls_since(world, from);
  for (const std::string& name : files_but_the_program(files)) {
    EXPECT_EQ(file_changes(calls, name), std::vector<std::string>{}) << name;
  }
  EXPECT_FALSE(file_changes(calls, "tessaro-desktop.exe").empty());
}

// An update from a release that shares some files byte for byte replaces only the others.
TEST(UnchangedFiles, AnUpdateReplacesOnlyTheFilesThatChanged) {
  sim::SimulatedWindows world;
  auto old_files = release_files("new");
  old_files[1].content = "lib.dll old";  // as long as "lib.dll new"
  plant_installation(world, manifest_for("0.9.0", old_files), old_files);
  const std::size_t from = world.core.calls().size();
  EXPECT_EQ(quiet_install(world, release_files("new")), 0);
  for (const PayloadFile& file : release_files("new")) EXPECT_EQ(world.files.content(installed(file.name)), file.content);
  const std::vector<std::string> calls = calls_since(world, from);
  const std::string lib = from_wide_lossy(installed("lib.dll"));
  EXPECT_EQ(file_changes(calls, "lib.dll"),
            (std::vector<std::string>{"create_file " + lib + ".tessaro-new", "write_file " + lib + ".tessaro-new",
                                      "flush_file_buffers " + lib + ".tessaro-new", "close_file " + lib + ".tessaro-new",
                                      "move_file " + lib, "move_file " + lib + ".tessaro-new",
                                      "delete_file " + lib + ".tessaro-old"}));
  for (const std::string name : {"THIRD-PARTY-NOTICES.txt", "uninstall.exe"}) {
    EXPECT_EQ(file_changes(calls, name), std::vector<std::string>{}) << name;
  }
}

TEST(UnchangedFiles, AFileThatDiffersInAnyWayGetsThePayloadsBytes) {
  struct Case {
    const char* name;
    std::function<void(sim::SimulatedWindows&)> change;
  };
  const NativePath lib = installed("lib.dll");
  const Case cases[] = {
      {"other bytes of the same length", [&](sim::SimulatedWindows& w) { w.files.add_file(lib, "lib.dll NEW"); }},
      {"a byte more", [&](sim::SimulatedWindows& w) { w.files.add_file(lib, "lib.dll new!"); }},
      {"a byte less", [&](sim::SimulatedWindows& w) { w.files.add_file(lib, "lib.dll ne"); }},
      {"empty", [&](sim::SimulatedWindows& w) { w.files.add_file(lib, ""); }},
      {"read-only", [&](sim::SimulatedWindows& w) { w.files.set_attributes(lib, 0x1); }},
      {"hidden", [&](sim::SimulatedWindows& w) { w.files.set_attributes(lib, 0x2); }},
      {"held by another process for a moment",
       [&](sim::SimulatedWindows& w) { w.files.hold_open(lib, std::uint64_t{30}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimulatedWindows world;
    const auto files = release_files("new");
    ASSERT_EQ(quiet_install(world, files), 0);
    c.change(world);
    EXPECT_EQ(quiet_install(world, files), 0);
    EXPECT_EQ(world.files.content(lib), "lib.dll new");
    EXPECT_EQ(world.files.attributes(lib), 0u);
    EXPECT_EQ(world.files.list(install_dir),
              (std::vector<NativePath>{u"THIRD-PARTY-NOTICES.txt", u"lib.dll", u"tessaro-desktop.exe",
                                       u"tessaro-install.txt", u"uninstall.exe"}));
  }
}

// An empty entry is unchanged exactly when its installed file is empty too.
TEST(UnchangedFiles, AnEmptyEntryComparesWithAnEmptyFile) {
  auto files = release_files("new");
  files.push_back({file_role, "empty.cfg", ""});
  for (const std::string installed_content : {"", "x"}) {
    SCOPED_TRACE("installed: \"" + installed_content + "\"");
    sim::SimulatedWindows world;
    ASSERT_EQ(quiet_install(world, files), 0);
    world.files.add_file(installed("empty.cfg"), installed_content);
    const std::size_t from = world.core.calls().size();
    EXPECT_EQ(quiet_install(world, files), 0);
    EXPECT_EQ(world.files.content(installed("empty.cfg")), "");
    EXPECT_EQ(file_changes(calls_since(world, from), "empty.cfg").empty(), installed_content.empty());
  }
}

// What an interrupted run left beside a file that stays goes all the same.
TEST(UnchangedFiles, LeftoversBesideAnUnchangedFileGo) {
  sim::SimulatedWindows world;
  const auto files = release_files("new");
  ASSERT_EQ(quiet_install(world, files), 0);
  world.files.add_file(installed("lib.dll.tessaro-new"), "half");
  world.files.add_file(installed("lib.dll.tessaro-old"), "lib.dll old");
  EXPECT_EQ(quiet_install(world, files), 0);
  EXPECT_EQ(world.files.content(installed("lib.dll")), "lib.dll new");
  EXPECT_FALSE(world.files.exists(installed("lib.dll.tessaro-new")));
  EXPECT_FALSE(world.files.exists(installed("lib.dll.tessaro-old")));
}

}  // namespace
}  // namespace tessaro::test
