// The rules of the simulated volume that the install logic leans on and that are easy to
// get wrong: replacing renames, sharing, and what a crash keeps.

#include "simulated_file_system.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "simulation_core.h"
#include "text/wide_text.h"

namespace tessaro {
namespace {

const NativePath root = u"C:\\T";

NativePath at(std::u16string_view name) { return root + u"\\" + NativePath(name); }
WideString wide_at(std::u16string_view name) { return WideString(at(name)); }

std::span<const std::byte> bytes_of(std::string_view text) { return std::as_bytes(std::span(text)); }

struct Volume {
  Volume() { files.add_directory(root); }
  sim::SimulationCore core;
  sim::SimulatedFileSystem files{core};
};

struct MoveCase {
  std::string label;
  std::function<void(Volume&)> arrange;
  std::u16string from;
  std::u16string to;
  Win32Result<> result;
  std::vector<NativePath> names_after;
};

void PrintTo(const MoveCase& c, std::ostream* out) { *out << c.label; }

class ReplacingMove : public testing::TestWithParam<MoveCase> {};

TEST_P(ReplacingMove, FollowsTheWindowsRules) {
  Volume volume;
  GetParam().arrange(volume);
  EXPECT_EQ(volume.files.move_file_replace(wide_at(GetParam().from), wide_at(GetParam().to)), GetParam().result);
  EXPECT_EQ(volume.files.list(root), GetParam().names_after);
}

const auto file_a_and_b = [](Volume& v) {
  v.files.add_file(at(u"a.txt"), "A");
  v.files.add_file(at(u"b.txt"), "B");
};

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplacingMove,
    testing::Values(
        MoveCase{"a file replaces a file", file_a_and_b, u"a.txt", u"B.TXT", {}, {u"B.TXT"}},
        MoveCase{"a file does not replace a folder",
                 [](Volume& v) {
                   v.files.add_file(at(u"a.txt"), "A");
                   v.files.add_directory(at(u"d"));
                 },
                 u"a.txt", u"D", std::unexpected(win32_error::access_denied), {u"a.txt", u"d"}},
        MoveCase{"a folder is renamed with what it holds",
                 [](Volume& v) { v.files.add_file(at(u"d\\inner\\x.txt"), "X"); }, u"d", u"e", {}, {u"e"}},
        MoveCase{"a folder does not replace a file",
                 [](Volume& v) {
                   v.files.add_directory(at(u"d"));
                   v.files.add_file(at(u"a.txt"), "A");
                 },
                 u"d", u"a.txt", std::unexpected(win32_error::access_denied), {u"a.txt", u"d"}},
        MoveCase{"onto itself only the letter case changes", [](Volume& v) { v.files.add_file(at(u"a.txt"), "A"); },
                 u"a.txt", u"A.Txt", {}, {u"A.Txt"}},
        MoveCase{"a missing source is not found", [](Volume&) {}, u"a.txt", u"b.txt",
                 std::unexpected(win32_error::file_not_found), {}},
        MoveCase{"a source in a missing folder is a missing path", [](Volume&) {}, u"x\\a.txt", u"b.txt",
                 std::unexpected(win32_error::path_not_found), {}},
        MoveCase{"a target in a missing folder is a missing path",
                 [](Volume& v) { v.files.add_file(at(u"a.txt"), "A"); }, u"a.txt", u"x\\a.txt",
                 std::unexpected(win32_error::path_not_found), {u"a.txt"}},
        MoveCase{"a held source is a sharing violation",
                 [](Volume& v) {
                   file_a_and_b(v);
                   v.files.hold_open(at(u"a.txt"));
                 },
                 u"a.txt", u"c.txt", std::unexpected(win32_error::sharing_violation), {u"a.txt", u"b.txt"}},
        MoveCase{"a held target is not replaced",
                 [](Volume& v) {
                   file_a_and_b(v);
                   v.files.hold_open(at(u"b.txt"));
                 },
                 u"a.txt", u"b.txt", std::unexpected(win32_error::access_denied), {u"a.txt", u"b.txt"}},
        MoveCase{"a folder holding a held file stays",
                 [](Volume& v) {
                   v.files.add_file(at(u"d\\x.txt"), "X");
                   v.files.hold_open(at(u"d\\x.txt"));
                 },
                 u"d", u"e", std::unexpected(win32_error::access_denied), {u"d"}},
        MoveCase{"a read-only target is not replaced",
                 [](Volume& v) {
                   file_a_and_b(v);
                   v.files.set_attributes(at(u"b.txt"), file_attribute::read_only);
                 },
                 u"a.txt", u"b.txt", std::unexpected(win32_error::access_denied), {u"a.txt", u"b.txt"}},
        MoveCase{"a read-only file itself is renamed",
                 [](Volume& v) {
                   file_a_and_b(v);
                   v.files.set_attributes(at(u"a.txt"), file_attribute::read_only);
                 },
                 u"a.txt", u"b.txt", {}, {u"b.txt"}}));

class NonReplacingMove : public testing::TestWithParam<MoveCase> {};

TEST_P(NonReplacingMove, FollowsTheWindowsRules) {
  Volume volume;
  GetParam().arrange(volume);
  EXPECT_EQ(volume.files.move_file(wide_at(GetParam().from), wide_at(GetParam().to)), GetParam().result);
  EXPECT_EQ(volume.files.list(root), GetParam().names_after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NonReplacingMove,
    testing::Values(
        MoveCase{"a file never replaces a file", file_a_and_b, u"a.txt", u"B.TXT",
                 std::unexpected(win32_error::already_exists), {u"a.txt", u"b.txt"}},
        MoveCase{"a file moves to a free name", file_a_and_b, u"a.txt", u"c.txt", {}, {u"b.txt", u"c.txt"}},
        MoveCase{"onto itself only the letter case changes", [](Volume& v) { v.files.add_file(at(u"a.txt"), "A"); },
                 u"a.txt", u"A.Txt", {}, {u"A.Txt"}},
        MoveCase{"a read-only file moves", [](Volume& v) {
                   v.files.add_file(at(u"a.txt"), "A");
                   v.files.set_attributes(at(u"a.txt"), file_attribute::read_only);
                 },
                 u"a.txt", u"c.txt", {}, {u"c.txt"}},
        MoveCase{"a missing source is not found", [](Volume&) {}, u"a.txt", u"b.txt",
                 std::unexpected(win32_error::file_not_found), {}}));

TEST(ReadOnly, RefusesDeletionAndWritingUntilTheAttributeIsCleared) {
  Volume volume;
  volume.files.add_file(at(u"a.txt"), "A");
  ASSERT_TRUE(volume.files.set_file_attributes(wide_at(u"A.TXT"), file_attribute::read_only | file_attribute::hidden));
  EXPECT_EQ(volume.files.get_file_attributes(wide_at(u"a.txt")),
            Win32Result<std::uint32_t>(file_attribute::read_only | file_attribute::hidden));
  EXPECT_EQ(volume.files.delete_file(wide_at(u"a.txt")), std::unexpected(win32_error::access_denied));
  EXPECT_EQ(volume.files.create_file(wide_at(u"a.txt"), file_access::generic_write, file_share::all,
                                     file_disposition::open_existing),
            std::unexpected(win32_error::access_denied));
  const auto reader = volume.files.create_file(wide_at(u"a.txt"), file_access::generic_read, file_share::all,
                                               file_disposition::open_existing);
  ASSERT_TRUE(reader);
  volume.files.close_file(*reader);

  ASSERT_TRUE(volume.files.set_file_attributes(wide_at(u"a.txt"), file_attribute::normal));
  EXPECT_EQ(volume.files.get_file_attributes(wide_at(u"a.txt")), Win32Result<std::uint32_t>(file_attribute::normal));
  EXPECT_TRUE(volume.files.delete_file(wide_at(u"a.txt")));
  EXPECT_EQ(volume.files.get_file_attributes(wide_at(u"a.txt")), std::unexpected(win32_error::file_not_found));
}

TEST(ReadOnly, AFolderReadsAsAFolder) {
  Volume volume;
  volume.files.add_directory(at(u"d"));
  EXPECT_EQ(volume.files.get_file_attributes(wide_at(u"d")), Win32Result<std::uint32_t>(file_attribute::directory));
  EXPECT_EQ(volume.files.get_file_attributes(wide_at(u"x\\y")), std::unexpected(win32_error::path_not_found));
}

TEST(HeldForAWhile, LetsGoOnceTheVirtualClockHasPassed) {
  Volume volume;
  volume.files.add_file(at(u"a.txt"), "A");
  volume.core.advance(100);
  volume.files.hold_open(at(u"a.txt"), 2000);
  volume.core.advance(1999);
  EXPECT_EQ(volume.files.delete_file(wide_at(u"a.txt")), std::unexpected(win32_error::sharing_violation));
  volume.core.advance(1);
  EXPECT_TRUE(volume.files.delete_file(wide_at(u"a.txt")));
}

TEST(PlannedFaults, TwoCallsFailAndATransientOneClearsAfterItsTries) {
  Volume volume;
  volume.files.add_file(at(u"a.txt"), "A");
  volume.core.fail_call(1, win32_error::disk_full);
  volume.core.fail_call(3, win32_error::sharing_violation, 3);
  EXPECT_EQ(volume.files.query_metadata(wide_at(u"a.txt")), std::unexpected(win32_error::disk_full));
  EXPECT_TRUE(volume.files.query_metadata(wide_at(u"a.txt")));
  // Call 3 and the next two deletes of the same file fail; another path does not.
  EXPECT_EQ(volume.files.delete_file(wide_at(u"a.txt")), std::unexpected(win32_error::sharing_violation));
  EXPECT_EQ(volume.files.delete_file(wide_at(u"b.txt")), std::unexpected(win32_error::file_not_found));
  EXPECT_EQ(volume.files.delete_file(wide_at(u"a.txt")), std::unexpected(win32_error::sharing_violation));
  EXPECT_EQ(volume.files.delete_file(wide_at(u"a.txt")), std::unexpected(win32_error::sharing_violation));
  EXPECT_TRUE(volume.files.delete_file(wide_at(u"a.txt")));
}

TEST(PlannedFaults, AFaultThenACrashStopsTheWorldAtTheSecond) {
  Volume volume;
  volume.files.add_file(at(u"a.txt"), "A");
  volume.core.fail_call(1, win32_error::access_denied);
  volume.core.crash_at(3);
  EXPECT_EQ(volume.files.delete_file(wide_at(u"a.txt")), std::unexpected(win32_error::access_denied));
  EXPECT_TRUE(volume.files.query_metadata(wide_at(u"a.txt")));
  EXPECT_EQ(volume.files.delete_file(wide_at(u"a.txt")), std::unexpected(sim::SimulationCore::crash_code));
  EXPECT_TRUE(volume.core.crashed());
  EXPECT_EQ(volume.files.content(at(u"a.txt")), "A");
}

TEST(ReplacingMove, TheMovedFileKeepsItsContentAndAFolderItsChildren) {
  Volume volume;
  volume.files.add_file(at(u"a.txt"), "A");
  volume.files.add_file(at(u"b.txt"), "B");
  volume.files.add_file(at(u"d\\Inner\\x.txt"), "X");
  ASSERT_TRUE(volume.files.move_file_replace(wide_at(u"a.txt"), wide_at(u"b.txt")));
  ASSERT_TRUE(volume.files.move_file_replace(wide_at(u"D"), wide_at(u"e")));
  EXPECT_EQ(volume.files.content(at(u"B.txt")), "A");
  EXPECT_EQ(volume.files.content(at(u"E\\INNER\\X.TXT")), "X");
  EXPECT_EQ(volume.files.list(at(u"e")), std::vector<NativePath>{u"Inner"});
  EXPECT_FALSE(volume.files.exists(at(u"d\\inner\\x.txt")));
}

struct HeldCase {
  std::string label;
  std::function<Win32Code(Volume&)> act;  // the error of the call, or 0
  Win32Code error;
};

void PrintTo(const HeldCase& c, std::ostream* out) { *out << c.label; }

Win32Code error_of(const auto& result) { return result ? 0 : result.error(); }

class HeldByAnotherProcess : public testing::TestWithParam<HeldCase> {};

TEST_P(HeldByAnotherProcess, RefusesOpensRenamesAndDeletesUntilReleased) {
  Volume volume;
  volume.files.add_file(at(u"a.txt"), "A");
  volume.files.hold_open(at(u"A.TXT"));
  EXPECT_EQ(GetParam().act(volume), GetParam().error);
  EXPECT_EQ(volume.files.content(at(u"a.txt")), "A");
  volume.files.release(at(u"a.txt"));
  EXPECT_EQ(GetParam().act(volume), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeldByAnotherProcess,
    testing::Values(
        HeldCase{"open",
                 [](Volume& v) {
                   const auto file = v.files.create_file(wide_at(u"a.txt"), file_access::generic_read, file_share::all,
                                                         file_disposition::open_existing);
                   if (file) v.files.close_file(*file);
                   return error_of(file);
                 },
                 win32_error::sharing_violation},
        HeldCase{"rename", [](Volume& v) { return error_of(v.files.move_file_replace(wide_at(u"a.txt"), wide_at(u"c.txt"))); },
                 win32_error::sharing_violation},
        HeldCase{"delete", [](Volume& v) { return error_of(v.files.delete_file(wide_at(u"a.txt"))); },
                 win32_error::sharing_violation},
        HeldCase{"the existence query is no open for data",
                 [](Volume& v) { return error_of(v.files.query_metadata(wide_at(u"a.txt"))); }, 0}));

struct ShareCase {
  std::string label;
  std::uint32_t first_access;
  std::uint32_t first_share;
  std::uint32_t second_access;
  std::uint32_t second_share;
  bool second_opens;
  bool deletable;
};

void PrintTo(const ShareCase& c, std::ostream* out) { *out << c.label; }

class OwnHandles : public testing::TestWithParam<ShareCase> {};

TEST_P(OwnHandles, KeepTheShareModeRules) {
  using namespace file_access;
  Volume volume;
  volume.files.add_file(at(u"a.txt"), "A");
  const auto& c = GetParam();
  const auto first = volume.files.create_file(wide_at(u"a.txt"), c.first_access, c.first_share,
                                              file_disposition::open_existing);
  ASSERT_TRUE(first);
  const auto second = volume.files.create_file(wide_at(u"a.txt"), c.second_access, c.second_share,
                                               file_disposition::open_existing);
  EXPECT_EQ(second.has_value(), c.second_opens);
  if (second) {
    volume.files.close_file(*second);
  } else {
    EXPECT_EQ(second.error(), win32_error::sharing_violation);
  }
  EXPECT_EQ(volume.files.delete_file(wide_at(u"a.txt")).has_value(), c.deletable);
  volume.files.close_file(*first);
  EXPECT_EQ(volume.files.open_handles(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OwnHandles,
    testing::Values(
        ShareCase{"readers sharing reading", file_access::generic_read, file_share::read, file_access::generic_read,
                  file_share::read | file_share::write, true, false},
        ShareCase{"a writer after a reader that shares only reading", file_access::generic_read, file_share::read,
                  file_access::generic_write, file_share::all, false, false},
        ShareCase{"a reader that does not share writing after a writer", file_access::generic_write, file_share::all,
                  file_access::generic_read, file_share::read, false, true},
        ShareCase{"everything shared", file_access::generic_read | file_access::generic_write, file_share::all,
                  file_access::generic_read | file_access::generic_write, file_share::all, true, true}));

TEST(OwnHandles, ADeletedFileStillReadsThroughAnOpenHandle) {
  Volume volume;
  volume.files.add_file(at(u"a.txt"), "ABC");
  const auto file = volume.files.create_file(wide_at(u"a.txt"), file_access::generic_read, file_share::all,
                                             file_disposition::open_existing);
  ASSERT_TRUE(file);
  ASSERT_TRUE(volume.files.delete_file(wide_at(u"a.txt")));
  EXPECT_FALSE(volume.files.exists(at(u"a.txt")));
  std::array<std::byte, 8> buffer{};
  EXPECT_EQ(volume.files.read_file(*file, buffer), Win32Result<std::size_t>(3));
  volume.files.close_file(*file);
}

TEST(LoseUnflushed, EveryFileFallsBackToWhatWasLastFlushed) {
  Volume volume;
  volume.files.add_file(at(u"added.txt"), "added");
  const auto flushed = volume.files.create_file(wide_at(u"flushed.txt"), file_access::generic_write, 0,
                                                file_disposition::create_new);
  const auto unflushed = volume.files.create_file(wide_at(u"never.txt"), file_access::generic_write, 0,
                                                  file_disposition::create_new);
  ASSERT_TRUE(flushed && unflushed);
  ASSERT_TRUE(volume.files.write_file(*flushed, bytes_of("first")));
  ASSERT_TRUE(volume.files.flush_file_buffers(*flushed));
  ASSERT_TRUE(volume.files.write_file(*flushed, bytes_of(" second")));
  ASSERT_TRUE(volume.files.write_file(*unflushed, bytes_of("lost")));
  volume.files.close_file(*flushed);
  volume.files.close_file(*unflushed);
  EXPECT_EQ(volume.files.content(at(u"flushed.txt")), "first second");

  volume.files.lose_unflushed();

  EXPECT_EQ(volume.files.content(at(u"added.txt")), "added");
  EXPECT_EQ(volume.files.content(at(u"flushed.txt")), "first");
  EXPECT_EQ(volume.files.content(at(u"never.txt")), "");
}

TEST(Writes, TakeNoMoreThanTheChunkAndNothingAfterTheLimit) {
  Volume volume;
  volume.files.max_write_chunk = 4;
  volume.files.zero_write_after_bytes = 6;
  const auto file = volume.files.create_file(wide_at(u"w.bin"), file_access::generic_write, 0,
                                             file_disposition::create_new);
  ASSERT_TRUE(file);
  EXPECT_EQ(volume.files.write_file(*file, bytes_of("abcdefgh")), Win32Result<std::size_t>(4));
  EXPECT_EQ(volume.files.write_file(*file, bytes_of("efgh")), Win32Result<std::size_t>(2));
  EXPECT_EQ(volume.files.write_file(*file, bytes_of("gh")), Win32Result<std::size_t>(0));
  volume.files.close_file(*file);
  EXPECT_EQ(volume.files.content(at(u"w.bin")), "abcdef");
}

struct CreateCase {
  std::string label;
  std::function<void(Volume&)> arrange;
  std::u16string name;
  std::uint32_t disposition;
  Win32Code error;
};

void PrintTo(const CreateCase& c, std::ostream* out) { *out << c.label; }

class CreateFileErrors : public testing::TestWithParam<CreateCase> {};

TEST_P(CreateFileErrors, GiveTheWindowsCodes) {
  Volume volume;
  GetParam().arrange(volume);
  const auto file = volume.files.create_file(wide_at(GetParam().name), file_access::generic_read | file_access::generic_write,
                                             0, GetParam().disposition);
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error(), GetParam().error);
  EXPECT_EQ(volume.files.open_handles(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CreateFileErrors,
    testing::Values(
        CreateCase{"new over an existing file whatever its case", [](Volume& v) { v.files.add_file(at(u"a.txt"), ""); },
                   u"A.TXT", file_disposition::create_new, win32_error::file_exists},
        CreateCase{"new in a missing folder", [](Volume&) {}, u"x\\a.txt", file_disposition::create_new,
                   win32_error::path_not_found},
        CreateCase{"existing that is missing", [](Volume&) {}, u"a.txt", file_disposition::open_existing,
                   win32_error::file_not_found},
        CreateCase{"existing that is a folder", [](Volume& v) { v.files.add_directory(at(u"d")); }, u"d",
                   file_disposition::open_existing, win32_error::access_denied}));

TEST(Folders, DeletingOrRemovingTheWrongKindFails) {
  Volume volume;
  volume.files.add_file(at(u"d\\x.txt"), "X");
  EXPECT_EQ(volume.files.delete_file(wide_at(u"d")), std::unexpected(win32_error::access_denied));
  EXPECT_EQ(volume.files.remove_directory(wide_at(u"d")), std::unexpected(win32_error::dir_not_empty));
  EXPECT_EQ(volume.files.remove_directory(wide_at(u"d\\x.txt")), std::unexpected(win32_error::directory));
  EXPECT_EQ(volume.files.create_directory(wide_at(u"D")), std::unexpected(win32_error::already_exists));
  ASSERT_TRUE(volume.files.delete_file(wide_at(u"D\\X.TXT")));
  EXPECT_TRUE(volume.files.remove_directory(wide_at(u"d")));
  EXPECT_EQ(volume.files.final_path_name(wide_at(u"d")), std::unexpected(win32_error::file_not_found));
}

TEST(Listing, GivesEachNameOnceWithItsAttributesAndFailsLikeWindows) {
  Volume volume;
  volume.files.add_file(at(u"Plain.txt"), "p");
  volume.files.add_file(at(u"locked.txt"), "r");
  volume.files.set_attributes(at(u"locked.txt"), file_attribute::read_only);
  volume.files.add_file(at(u"Sub\\inner.txt"), "i");
  volume.files.add_directory(at(u"empty"));
  auto listed = volume.files.list_folder(WideString(root));
  ASSERT_TRUE(listed);
  // In the order of the folded names, as NTFS gives them; the logic relies on no order.
  EXPECT_EQ(*listed, (std::vector<FolderEntry>{{u"empty", file_attribute::directory},
                                               {u"locked.txt", file_attribute::read_only},
                                               {u"Plain.txt", file_attribute::normal},
                                               {u"Sub", file_attribute::directory}}));
  EXPECT_EQ(volume.files.list_folder(wide_at(u"SUB")), (std::vector<FolderEntry>{{u"inner.txt", file_attribute::normal}}));
  EXPECT_EQ(volume.files.list_folder(wide_at(u"empty")), std::vector<FolderEntry>{});
  EXPECT_EQ(volume.files.list_folder(wide_at(u"missing\\deeper")), std::unexpected(win32_error::path_not_found));
  EXPECT_EQ(volume.files.list_folder(wide_at(u"Plain.txt")), std::unexpected(win32_error::directory));
  volume.core.fail_operation("list_folder", u"", win32_error::access_denied);
  EXPECT_EQ(volume.files.list_folder(wide_at(u"Sub")), std::unexpected(win32_error::access_denied));
}

TEST(Names, FinalPathGivesTheStoredCase) {
  Volume volume;
  volume.files.add_file(at(u"Mixed\\Case.TXT"), "");
  EXPECT_EQ(volume.files.final_path_name(wide_at(u"MIXED\\case.txt")),
            Win32Result<NativePath>(u"\\\\?\\C:\\T\\Mixed\\Case.TXT"));
}

}  // namespace
}  // namespace tessaro
