// A reinstall or an update leaves an installed file that already holds its entry's bytes as it
// is: no staging file, no move, no backup, whether the entry comes in one piece, in several or
// by its segments. Anything else about it (a byte other, more or fewer bytes, an attribute
// that the install does not give its files, a file that does not open for reading) gets the
// payload's file as before.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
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
    calls.push_back(std::string(sim::operation_name(recorded[i].operation)) + " " +
                    from_wide_lossy(recorded[i].subject));
  }
  return calls;
}

// The file-system calls that changed or made the installed file of an entry, or its staging or
// backup file: all but the reads of the installed file.
std::vector<std::string> file_changes(const std::vector<std::string>& calls, std::string_view entry) {
  const std::string path = from_wide_lossy(installed(entry));
  const std::set<std::string> file_calls{
      "create_file",       "write_file",  "flush_file_buffers",       "close_file",         "move_file",
      "move_file_replace", "delete_file", "open_marked_for_deletion", "set_file_attributes"};
  const std::string reads[] = {"create_file " + path, "close_file " + path};
  std::vector<std::string> changes;
  for (const std::string& call : calls) {
    const std::size_t blank = call.find(' ');
    const std::string subject = call.substr(blank + 1);
    const bool about_entry = subject == path || subject == path + ".tessaro-new" || subject == path + ".tessaro-old";
    const bool a_read = std::ranges::find(reads, call) != std::end(reads);
    if (about_entry && file_calls.contains(call.substr(0, blank)) && !a_read) changes.push_back(call);
  }
  return changes;
}

std::size_t count_of(const std::vector<std::string>& calls, const std::string& call) {
  return static_cast<std::size_t>(std::ranges::count(calls, call));
}

// A release with two more entries: one of three pieces as it inflates (more than 256 KiB in
// one stream) and an empty one. The program's stream is segmented, every 8 bytes.
std::vector<PayloadFile> release_with_large_and_empty_files() {
  std::vector<PayloadFile> files = release_files("new");
  std::string large(600 * 1024, 'x');
  for (std::size_t i = 0; i < large.size(); i += 997) large[i] = static_cast<char>('a' + i % 26);
  files.push_back({file_role, "data/large.bin", large});
  files.push_back({file_role, "empty.cfg", ""});
  return files;
}

std::string content_of(const std::vector<PayloadFile>& files, std::string_view name) {
  return std::ranges::find(files, name, &PayloadFile::name)->content;
}

std::string with_byte_changed(std::string content, std::size_t at) {
  content.at(at) ^= 0x20;
  return content;
}

TEST(UnchangedFiles, AReinstallOfTheSameFilesChangesNoFile) {
  sim::SimulatedWindows world;
  const auto files = release_with_large_and_empty_files();
  ASSERT_EQ(quiet_install(world, files), 0);
  const sim::WorldState before = world.state();
  const std::size_t from = world.core.calls().size();
  const std::size_t opens_from = world.files.opens().size();
  EXPECT_EQ(quiet_install(world, files), 0);
  EXPECT_EQ(world.state(), before) << sim::difference(before, world.state());
  // In the install folder nothing is renamed, created, written, flushed or deleted: every open
  // there opens an installed file to read it.
  const std::string folder = from_wide_lossy(install_dir) + "\\";
  const std::set<std::string> changing{
      "move_file",          "move_file_replace",   "delete_file",      "open_marked_for_deletion", "write_file",
      "flush_file_buffers", "set_file_attributes", "create_directory", "remove_directory"};
  for (const std::string& call : calls_since(world, from)) {
    const std::string operation = call.substr(0, call.find(' '));
    if (call.find(folder) != std::string::npos) {
      EXPECT_FALSE(changing.contains(operation)) << call;
    }
  }
  for (std::size_t i = opens_from; i < world.files.opens().size(); ++i) {
    const auto& open = world.files.opens()[i];
    if (!from_wide_lossy(open.path).starts_with(folder)) continue;
    EXPECT_EQ(open.disposition, file_disposition::open_existing) << from_wide_lossy(open.path);
    EXPECT_EQ(open.access, file_access::generic_read) << from_wide_lossy(open.path);
  }
}

// An unchanged file is opened once: the question where its name leads (a link that the listing
// shows as a plain file) is asked of the handle that compares it, not by a second open.
TEST(UnchangedFiles, EachIsOpenedOnceAndAskedWhereItLeadsThroughThatOpen) {
  sim::SimulatedWindows world;
  const auto files = release_with_large_and_empty_files();
  ASSERT_EQ(quiet_install(world, files), 0);
  const std::size_t from = world.core.calls().size();
  const std::size_t opens_from = world.files.opens().size();
  EXPECT_EQ(quiet_install(world, files), 0);
  std::map<std::string, int> opens;
  for (std::size_t i = opens_from; i < world.files.opens().size(); ++i) {
    ++opens[from_wide_lossy(world.files.opens()[i].path)];
  }
  std::map<std::string, std::vector<std::string>> asked;  // by the installed file
  for (const std::string& call : calls_since(world, from)) {
    const std::string operation = call.substr(0, call.find(' '));
    if (operation == "final_path_name" || operation == "final_path_of") {
      asked[call.substr(call.find(' ') + 1)].push_back(operation);
    }
  }
  for (const PayloadFile& file : files) {
    const std::string path = from_wide_lossy(installed(file.name));
    EXPECT_EQ(opens[path], 1) << path;
    EXPECT_EQ(asked[path], std::vector<std::string>{"final_path_of"}) << path;
  }
}

// One entry's installed file, changed before a reinstall; whether it stays, and what the reinstall
// leaves: the entry's bytes, no attribute, nothing beside it.
TEST(UnchangedFiles, OnlyAFileThatHoldsExactlyItsBytesStays) {
  struct Case {
    const char* name;
    std::string entry;
    std::function<void(sim::SimulatedWindows&, const NativePath&, const std::string&)> change;
    bool stays;
  };
  const auto write = [](std::function<std::string(const std::string&)> content) {
    return [content](sim::SimulatedWindows& w, const NativePath& path, const std::string& entry) {
      w.files.add_file(path, content(entry));
    };
  };
  const auto with_attributes = [](std::uint32_t attributes) {
    return [attributes](sim::SimulatedWindows& w, const NativePath& path, const std::string&) {
      w.files.set_attributes(path, attributes);
    };
  };
  const auto nothing = [](sim::SimulatedWindows&, const NativePath&, const std::string&) {};
  const Case cases[] = {
      {"the same bytes", "lib.dll", nothing, true},
      {"the first byte other", "lib.dll", write([](const std::string& e) { return with_byte_changed(e, 0); }), false},
      {"a byte in the middle other", "lib.dll",
       write([](const std::string& e) { return with_byte_changed(e, e.size() / 2); }), false},
      {"the last byte other", "lib.dll", write([](const std::string& e) { return with_byte_changed(e, e.size() - 1); }),
       false},
      {"a byte longer", "lib.dll", write([](const std::string& e) { return e + "!"; }), false},
      {"a byte shorter", "lib.dll", write([](const std::string& e) { return e.substr(0, e.size() - 1); }), false},
      {"read-only", "lib.dll", with_attributes(file_attribute::read_only), false},
      {"hidden", "lib.dll", with_attributes(file_attribute::hidden), false},
      {"system", "lib.dll", with_attributes(file_attribute::system), false},
      {"spelled in other letter case", "lib.dll",
       [](sim::SimulatedWindows& w, const NativePath& path, const std::string& entry) {
         w.files.add_file(path, "");
         ASSERT_TRUE(w.files.delete_file(to_wide(path)));
         w.files.add_file(installed("LIB.DLL"), entry);
       },
       false},
      {"empty against empty", "empty.cfg", nothing, true},
      {"empty against a byte", "empty.cfg", write([](const std::string&) { return "x"; }), false},
      {"in pieces, the same", "data/large.bin", nothing, true},
      {"in pieces, the last piece other", "data/large.bin",
       write([](const std::string& e) { return with_byte_changed(e, e.size() - 2); }), false},
      {"in pieces, a byte longer", "data/large.bin", write([](const std::string& e) { return e + "!"; }), false},
      {"segmented, the same", "tessaro-desktop.exe", nothing, true},
      {"segmented, the first segment other", "tessaro-desktop.exe",
       write([](const std::string& e) { return with_byte_changed(e, 3); }), false},
      {"segmented, the last segment other", "tessaro-desktop.exe",
       write([](const std::string& e) { return with_byte_changed(e, e.size() - 1); }), false},
      {"segmented, a byte shorter", "tessaro-desktop.exe",
       write([](const std::string& e) { return e.substr(0, e.size() - 1); }), false},
  };
  const auto files = release_with_large_and_empty_files();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimulatedWindows world;
    ASSERT_EQ(quiet_install(world, files), 0);
    const NativePath path = installed(c.entry);
    const std::string entry = content_of(files, c.entry);
    c.change(world, path, entry);
    const std::size_t from = world.core.calls().size();
    EXPECT_EQ(quiet_install(world, files), 0);
    for (const PayloadFile& file : files) {
      EXPECT_EQ(world.files.content(installed(file.name)), file.content) << file.name;
      EXPECT_EQ(world.files.attributes(installed(file.name)), 0u) << file.name;
    }
    EXPECT_EQ(world.files.list(install_dir),
              (std::vector<NativePath>{u"THIRD-PARTY-NOTICES.txt", u"data", u"empty.cfg", u"lib.dll",
                                       u"tessaro-desktop.exe", u"tessaro-install.txt", u"uninstall.exe"}));
    EXPECT_EQ(world.files.list(installed("data")), std::vector<NativePath>{u"large.bin"});
    EXPECT_EQ(file_changes(calls_since(world, from), c.entry).empty(), c.stays);
  }
}

// A file that the listing shows with another size than its entry's cannot hold the entry's
// bytes: it is replaced without being opened.
TEST(UnchangedFiles, AFileOfAnotherSizeIsReplacedWithoutBeingRead) {
  const auto files = release_with_large_and_empty_files();
  const struct {
    const char* entry;
    std::string installed;
  } cases[] = {{"lib.dll", content_of(files, "lib.dll") + "!"},
               {"lib.dll", content_of(files, "lib.dll").substr(1)},
               {"empty.cfg", "x"},
               {"tessaro-desktop.exe", content_of(files, "tessaro-desktop.exe") + "!"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.entry) + " of " + std::to_string(c.installed.size()) + " bytes");
    sim::SimulatedWindows world;
    ASSERT_EQ(quiet_install(world, files), 0);
    world.files.add_file(installed(c.entry), c.installed);
    const std::size_t opens_from = world.files.opens().size();
    EXPECT_EQ(quiet_install(world, files), 0);
    EXPECT_EQ(world.files.content(installed(c.entry)), content_of(files, c.entry));
    for (std::size_t i = opens_from; i < world.files.opens().size(); ++i) {
      EXPECT_NE(world.files.opens()[i].path, installed(c.entry));
    }
  }
}

// A file that differs in its first segment costs one read of it; one that differs in its last
// is read up to there, and what was compared is copied from it, not inflated again.
TEST(UnchangedFiles, AChangedFileIsReadOnlyUpToItsFirstDifference) {
  const auto files = release_files("new");
  const std::string program = content_of(files, "tessaro-desktop.exe");
  const std::string program_path = from_wide_lossy(installed("tessaro-desktop.exe"));
  struct Case {
    const char* name;
    std::size_t changed_at;
    std::size_t reads;   // of the installed file
    std::size_t writes;  // of the staging file
  };
  // Segments of 8 bytes: the first is compared and differs, and the three are written; or the
  // first two agree, the third differs, and the 16 bytes of the first two are read again and
  // written in one piece before the third.
  const Case cases[] = {{"first segment", 3, 1, 3}, {"last segment", program.size() - 1, 4, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimulatedWindows world;
    ASSERT_EQ(quiet_install(world, files), 0);
    world.files.add_file(installed("tessaro-desktop.exe"), with_byte_changed(program, c.changed_at));
    const std::size_t from = world.core.calls().size();
    EXPECT_EQ(quiet_install(world, files), 0);
    const auto calls = calls_since(world, from);
    EXPECT_EQ(count_of(calls, "read_file " + program_path), c.reads);
    EXPECT_EQ(count_of(calls, "write_file " + program_path + ".tessaro-new"), c.writes);
    EXPECT_EQ(world.files.content(installed("tessaro-desktop.exe")), program);
  }
}

// A file that another process holds without read sharing cannot be compared: it is staged and
// replaced once the holder lets go, as every held file is.
TEST(UnchangedFiles, AFileHeldWithoutReadSharingIsReplacedAfterTheWait) {
  sim::SimulatedWindows world;
  const auto files = release_files("new");
  ASSERT_EQ(quiet_install(world, files), 0);
  world.files.hold_open(installed("lib.dll"), std::uint64_t{1500});
  const std::size_t from = world.core.calls().size();
  EXPECT_EQ(quiet_install(world, files), 0);
  EXPECT_GT(world.process.sleeps(), 0u);
  const std::string lib = from_wide_lossy(installed("lib.dll"));
  const auto changes = file_changes(calls_since(world, from), "lib.dll");
  EXPECT_GE(count_of(changes, "move_file " + lib + ".tessaro-new"), 1u);
  EXPECT_EQ(world.files.content(installed("lib.dll")), "lib.dll new");
  EXPECT_EQ(world.files.attributes(installed("lib.dll")), 0u);
  EXPECT_FALSE(world.files.exists(installed("lib.dll.tessaro-old")));
}

// An update from a release that shares some files byte for byte replaces only the others.
TEST(UnchangedFiles, AnUpdateReplacesOnlyTheFilesThatChanged) {
  sim::SimulatedWindows world;
  auto old_files = release_files("new");
  old_files[1].content = "lib.dll old";  // as long as "lib.dll new"
  plant_installation(world, manifest_for("0.9.0", old_files), old_files);
  const std::size_t from = world.core.calls().size();
  EXPECT_EQ(quiet_install(world, release_files("new")), 0);
  for (const PayloadFile& file : release_files("new")) {
    EXPECT_EQ(world.files.content(installed(file.name)), file.content);
  }
  const std::vector<std::string> calls = calls_since(world, from);
  const std::string lib = from_wide_lossy(installed("lib.dll"));
  EXPECT_EQ(file_changes(calls, "lib.dll"),
            (std::vector<std::string>{"create_file " + lib + ".tessaro-new", "write_file " + lib + ".tessaro-new",
                                      "flush_file_buffers " + lib + ".tessaro-new",
                                      "close_file " + lib + ".tessaro-new", "move_file " + lib,
                                      "move_file " + lib + ".tessaro-new", "delete_file " + lib + ".tessaro-old"}));
  for (const std::string name : {"tessaro-desktop.exe", "THIRD-PARTY-NOTICES.txt", "uninstall.exe"}) {
    EXPECT_EQ(file_changes(calls, name), std::vector<std::string>{}) << name;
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

// A swap that fails after kept files were found rolls back what it moved and leaves the kept
// files as they are, whole.
TEST(UnchangedFiles, AFailedSwapLeavesTheKeptFilesAlone) {
  sim::SimulatedWindows world;
  auto old_files = release_files("new");
  old_files[1].content = "lib.dll old";
  old_files[2].content = "THIRD-PARTY-NOTICES.txt old";
  plant_installation(world, manifest_for("0.9.0", old_files), old_files);
  world.core.fail_operation(sim::Operation::move_file, installed("THIRD-PARTY-NOTICES.txt.tessaro-new"),
                            win32_error::access_denied);
  EXPECT_EQ(quiet_install(world, release_files("new")), 1);
  for (const PayloadFile& file : old_files) EXPECT_EQ(world.files.content(installed(file.name)), file.content);
  EXPECT_EQ(world.files.list(install_dir),
            (std::vector<NativePath>{u"THIRD-PARTY-NOTICES.txt", u"lib.dll", u"tessaro-desktop.exe",
                                     u"tessaro-install.txt", u"uninstall.exe"}));
}

}  // namespace
}  // namespace tessaro::test
