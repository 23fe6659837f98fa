#include "files/deletion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "files/folder_listing.h"
#include "retry_world.h"
#include "system/result.h"
#include "text/native_path.h"

namespace tessaro {
namespace {

using test::folder;
const NativePath target = u"C:\\Elsewhere\\target.dll";
const NativePath path = u"C:\\T\\a.dll";

struct World : test::RetryWorld {
  World() { files.add_file(target, "T"); }
  bool logged(std::string_view line) const { return std::ranges::find(log.lines, line) != log.lines.end(); }
  // The deletion of all or none of the listed names of the folder, as its listing shows them.
  Result<void, UndeletableFile> all_or_none_of(std::vector<std::string> listed) {
    const FolderListing listing = FolderListing::of(files, folder).value();
    ListedNames names(files, folder, listing);
    return delete_all_or_none(retry, threads, names, std::span<const std::string>(listed));
  }
};

struct DeletionCase {
  std::string label;
  std::function<void(World&)> arrange;
  DeletionResult result;
  bool stays;           // something is still at the name
  bool waited;          // pauses on the virtual clock
  bool left_alone;      // the log says it is not the setup's
  bool only_our_files;  // a case for the deletions of names known to hold files of ours
};

void PrintTo(const DeletionCase& c, std::ostream* out) { *out << c.label; }

const std::vector<DeletionCase> deletion_cases{
    {"a file", [](World& w) { w.files.add_file(path, "A"); }, Deletion::Deleted, false, false, false, true},
    {"nothing", [](World&) {}, Deletion::Missing, false, false, false, true},
    {"a folder", [](World& w) { w.files.add_directory(path); }, Deletion::NotOurs, true, false, true, false},
    {"a link", [](World& w) { w.files.add_link(path, target); }, Deletion::NotOurs, true, false, true, false},
    {"a file that leads elsewhere", [](World& w) { w.files.add_link(path, target, false, false); }, Deletion::NotOurs,
     true, false, true, false},
    {"a file held for a while",
     [](World& w) {
       w.files.add_file(path, "A");
       w.files.hold_open(path, 100);
     },
     Deletion::Deleted, false, true, false, true},
    {"a file held for good",
     [](World& w) {
       w.files.add_file(path, "A");
       w.files.hold_open(path);
     },
     std::unexpected(win32_error::sharing_violation), true, true, false, true},
    {"a read-only file",
     [](World& w) {
       w.files.add_file(path, "A");
       w.files.set_attributes(path, file_attribute::read_only);
     },
     Deletion::Deleted, false, false, false, true},
};

class DeletionContract : public testing::TestWithParam<DeletionCase> {
 protected:
  void expect_outcome(const World& world, const DeletionResult& result) const {
    const DeletionCase& c = GetParam();
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(world.files.exists(path), c.stays);
    EXPECT_EQ(world.process.slept_milliseconds() > 0, c.waited);
    EXPECT_EQ(world.logged("left alone: C:\\T\\a.dll is not the setup's"), c.left_alone);
    // Whatever a link leads to is never touched.
    EXPECT_EQ(world.files.content(target), "T");
  }
};

TEST_P(DeletionContract, OneFilePatiently) {
  World world;
  GetParam().arrange(world);
  const DeletionResult result = delete_patiently(world.retry, path, name_kind(world.files, path));
  expect_outcome(world, result);
}

// The same name in a deletion of all or none: a file that goes or is missing, and a link left
// alone, are success; a file that stays is the error that names it.
TEST_P(DeletionContract, AllOrNoneOfTheListedNames) {
  if (GetParam().label == "a folder") GTEST_SKIP() << "the listing shows it, and no caller lists it as a file";
  World world;
  GetParam().arrange(world);
  const auto result = world.all_or_none_of({"a.dll"});
  const DeletionResult& expected = GetParam().result;
  if (expected) {
    EXPECT_TRUE(result.has_value());
  } else {
    EXPECT_EQ(result, std::unexpected(UndeletableFile{path, expected.error()}));
  }
  EXPECT_EQ(world.files.exists(path), GetParam().stays);
  EXPECT_EQ(world.process.slept_milliseconds() > 0, GetParam().waited);
  EXPECT_EQ(world.logged("left alone: C:\\T\\a.dll is not the setup's"), GetParam().left_alone);
  EXPECT_EQ(world.files.content(target), "T");
  EXPECT_EQ(world.files.open_handles(), 0u);
}

struct AllOrNone : testing::Test {
  AllOrNone() {
    for (const char* name : {"a.dll", "b.dll", "c.dll"}) world.files.add_file(join_path(folder, name), name);
  }
  Result<void, UndeletableFile> run() { return world.all_or_none_of({"a.dll", "b.dll", "c.dll"}); }
  World world;
};

TEST_F(AllOrNone, OneFileThatStaysKeepsEveryFile) {
  world.files.hold_open(join_path(folder, "b.dll"));
  EXPECT_EQ(run(), std::unexpected(UndeletableFile{join_path(folder, "b.dll"), win32_error::sharing_violation}));
  for (const char* name : {"a.dll", "b.dll", "c.dll"}) EXPECT_EQ(world.files.content(join_path(folder, name)), name);
  EXPECT_EQ(world.files.open_handles(), 0u);
  EXPECT_EQ(world.core.count(sim::Operation::set_delete_on_close), 2u);  // the marks of a.dll and c.dll taken back
  EXPECT_TRUE(world.logged("kept: every file, since C:\\T\\b.dll cannot be deleted"));
}

TEST_F(AllOrNone, AFileThatRefusesTheMarkKeepsEveryFile) {
  // A running program's file: the mark is refused, as for good as the patience lasts.
  world.core.fail_operation(sim::Operation::open_marked_for_deletion, u"c.dll", win32_error::access_denied);
  EXPECT_EQ(run(), std::unexpected(UndeletableFile{join_path(folder, "c.dll"), win32_error::access_denied}));
  EXPECT_EQ(world.files.list(folder), (std::vector<NativePath>{u"a.dll", u"b.dll", u"c.dll"}));
}

TEST_F(AllOrNone, EveryFileGoesOnceAllAreMarked) {
  world.files.set_attributes(join_path(folder, "a.dll"), file_attribute::read_only);
  world.files.hold_open(join_path(folder, "c.dll"), 50);
  EXPECT_TRUE(run().has_value());
  EXPECT_TRUE(world.files.list(folder).empty());
  EXPECT_EQ(world.files.open_handles(), 0u);
  EXPECT_EQ(world.core.count(sim::Operation::set_delete_on_close), 0u);
}

// Names that hold files of ours (backups) are not asked what they are.
class OurFilesDeletion : public DeletionContract {};

TEST_P(OurFilesDeletion, ManyFilesOnThreads) {
  World world;
  GetParam().arrange(world);
  world.files.add_file(folder + u"\\b.dll", "B");
  const std::vector<NativePath> paths{path, folder + u"\\b.dll", folder + u"\\none.dll"};
  const std::vector<DeletionResult> results = delete_all_patiently(world.retry, world.threads, paths);
  ASSERT_EQ(results.size(), 3u);
  expect_outcome(world, results[0]);
  EXPECT_EQ(results[1], DeletionResult(Deletion::Deleted));
  EXPECT_EQ(results[2], DeletionResult(Deletion::Missing));
  EXPECT_FALSE(world.files.exists(folder + u"\\b.dll"));
}

std::vector<DeletionCase> our_file_cases() {
  std::vector<DeletionCase> cases;
  std::ranges::copy_if(deletion_cases, std::back_inserter(cases), &DeletionCase::only_our_files);
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, DeletionContract, testing::ValuesIn(deletion_cases),
                         [](const auto& test) { return std::to_string(test.index); });
INSTANTIATE_TEST_SUITE_P(Cases, OurFilesDeletion, testing::ValuesIn(our_file_cases()),
                         [](const auto& test) { return std::to_string(test.index); });

// At once: no pause for a holder, whose answer the caller keeps; a read-only attribute is
// cleared all the same.
TEST(DeleteAtOnce, WaitsForNoHolderButClearsReadOnly) {
  World world;
  world.files.add_file(path, "A");
  world.files.hold_open(path, 100);
  EXPECT_EQ(delete_at_once(world.files, path), DeletionResult(std::unexpected(win32_error::sharing_violation)));
  EXPECT_EQ(world.process.slept_milliseconds(), 0u);
  world.files.release(path);
  world.files.set_attributes(path, file_attribute::read_only);
  EXPECT_EQ(delete_at_once(world.files, path), DeletionResult(Deletion::Deleted));
  EXPECT_EQ(delete_at_once(world.files, path), DeletionResult(Deletion::Missing));
}

// Once: one call, whatever it answers.
TEST(DeleteOnce, MakesOneCall) {
  World world;
  world.files.add_file(path, "A");
  world.files.set_attributes(path, file_attribute::read_only);
  EXPECT_EQ(delete_once(world.files, path), DeletionResult(std::unexpected(win32_error::access_denied)));
  EXPECT_EQ(world.core.count(sim::Operation::delete_file), 1u);
  EXPECT_TRUE(world.files.exists(path));
}

// A deletion that nothing waits on notes only a file that stays.
TEST(DeleteIfPossible, NotesWhatStays) {
  World world;
  world.files.add_file(path, "A");
  world.files.hold_open(path);
  world.files.add_file(folder + u"\\b.dll", "B");
  const std::vector<NativePath> paths{path, folder + u"\\b.dll", folder + u"\\none.dll"};
  delete_all_if_possible(world.retry, world.threads, paths);
  delete_if_possible(world.retry, folder + u"\\none.dll");
  EXPECT_TRUE(world.logged("ignored: C:\\T\\a.dll stays"));
  EXPECT_FALSE(world.logged("ignored: C:\\T\\b.dll stays"));
  EXPECT_FALSE(world.logged("ignored: C:\\T\\none.dll stays"));
}

}  // namespace
}  // namespace tessaro
