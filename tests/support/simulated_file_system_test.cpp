// What the simulated volume does beyond the Windows rules of the file rules' table
// (tests/system): the virtual clock, planted faults and crashes, the writes a test limits, a
// deleted file that still reads through an open handle, links, and folders kept apart from
// their neighbours.

#include "simulated_file_system.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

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

// The deletion by handle asks `keep` without the volume's lock, so `keep` may call the volume
// itself: here it asks what is at the name, once to delete and once to keep the file.
TEST(DeletionByHandle, KeepMayCallThePort) {
  for (const bool keep_it : {false, true}) {
    Volume volume;
    volume.files.add_file(at(u"a.txt"), "A");
    std::vector<std::uint32_t> seen;
    const auto marked = volume.files.open_marked_for_deletion(wide_at(u"a.txt"), [&](const NativePath& found) {
      const auto attributes = volume.files.get_file_attributes(WideString(found));
      if (attributes) seen.push_back(*attributes);
      return keep_it;
    });
    ASSERT_TRUE(marked) << keep_it;
    EXPECT_EQ(marked->has_value(), !keep_it) << keep_it;
    if (*marked) volume.files.close_file(**marked);
    EXPECT_EQ(seen.size(), 1u) << keep_it;
    EXPECT_EQ(volume.files.exists(at(u"a.txt")), keep_it) << keep_it;
  }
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
  const auto flushed =
      volume.files.create_file(wide_at(u"flushed.txt"), file_access::generic_write, 0, file_disposition::create_new);
  const auto unflushed =
      volume.files.create_file(wide_at(u"never.txt"), file_access::generic_write, 0, file_disposition::create_new);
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
  const auto file =
      volume.files.create_file(wide_at(u"w.bin"), file_access::generic_write, 0, file_disposition::create_new);
  ASSERT_TRUE(file);
  EXPECT_EQ(volume.files.write_file(*file, bytes_of("abcdefgh")), Win32Result<std::size_t>(4));
  EXPECT_EQ(volume.files.write_file(*file, bytes_of("efgh")), Win32Result<std::size_t>(2));
  EXPECT_EQ(volume.files.write_file(*file, bytes_of("gh")), Win32Result<std::size_t>(0));
  volume.files.close_file(*file);
  EXPECT_EQ(volume.files.content(at(u"w.bin")), "abcdef");
}

// A link is a name of its own: its attributes say so (unless planted as Wine shows a host
// link to a file), deletion and rename act on it, and an open and the final path follow it.
TEST(Links, ActOnTheLinkAndOpenTheTarget) {
  for (const bool reported : {true, false}) {
    SCOPED_TRACE(reported ? "attribute reported" : "shown as a plain file");
    Volume volume;
    volume.files.add_file(at(u"target.txt"), "the target");
    volume.files.add_link(at(u"link.txt"), at(u"target.txt"), false, reported);
    EXPECT_EQ(volume.files.get_file_attributes(wide_at(u"link.txt")),
              reported ? file_attribute::reparse_point : file_attribute::normal);
    EXPECT_EQ(volume.files.final_path_name(wide_at(u"link.txt")), u"\\\\?\\" + at(u"target.txt"));
    const auto handle = volume.files.create_file(wide_at(u"link.txt"), file_access::generic_read, file_share::all,
                                                 file_disposition::open_existing);
    ASSERT_TRUE(handle);
    std::array<std::byte, 32> buffer{};
    EXPECT_EQ(volume.files.read_file(*handle, buffer), 10u);
    volume.files.close_file(*handle);
    EXPECT_TRUE(volume.files.move_file(wide_at(u"link.txt"), wide_at(u"moved.txt")));
    EXPECT_EQ(volume.files.link_target(at(u"moved.txt")), at(u"target.txt"));
    EXPECT_TRUE(volume.files.delete_file(wide_at(u"moved.txt")));
    EXPECT_EQ(volume.files.content(at(u"target.txt")), "the target");
  }
  Volume volume;
  volume.files.add_directory(at(u"elsewhere"));
  volume.files.add_link(at(u"junction"), at(u"elsewhere"), true);
  EXPECT_EQ(volume.files.get_file_attributes(wide_at(u"junction")),
            file_attribute::reparse_point | file_attribute::directory);
  EXPECT_TRUE(volume.files.remove_directory(wide_at(u"junction")));
  EXPECT_TRUE(volume.files.is_directory(at(u"elsewhere")));
}

// A folder holds what lies below its name and a separator, nothing of the names that start
// like it or of those whose next unit sorts just before or after the separator; a listing
// comes in the order of the upper-cased names, unit by unit.
TEST(Folders, HoldOnlyWhatLiesBelowThem) {
  Volume volume;
  const std::u16string_view neighbours[] = {u"a!\\x.txt", u"a[\\x.txt", u"a]\\x.txt", u"ab\\x.txt"};
  for (const std::u16string_view neighbour : neighbours) volume.files.add_file(at(neighbour), "next door");
  volume.files.add_directory(at(u"a"));
  EXPECT_EQ(volume.files.list_folder(wide_at(u"a")), Win32Result<std::vector<FolderEntry>>{});
  EXPECT_TRUE(volume.files.remove_directory(wide_at(u"a")));
  volume.files.add_file(at(u"a\\inner\\y.txt"), "inside");
  EXPECT_EQ(volume.files.remove_directory(wide_at(u"a")), std::unexpected(win32_error::dir_not_empty));
  EXPECT_TRUE(volume.files.move_file(wide_at(u"a"), wide_at(u"c")));
  EXPECT_EQ(volume.files.content(at(u"c\\inner\\y.txt")), "inside");
  EXPECT_FALSE(volume.files.exists(at(u"a\\inner")));
  for (const std::u16string_view neighbour : neighbours) EXPECT_EQ(volume.files.content(at(neighbour)), "next door");

  Volume listed;
  for (const std::u16string_view name : {u"\u0100", u"\u00FF", u"b", u"A", u"a long name 2", u"A LONG NAME 10"}) {
    listed.files.add_file(at(name), "");
  }
  const auto entries = listed.files.list_folder(WideString(root));
  ASSERT_TRUE(entries);
  std::vector<NativePath> names;
  for (const FolderEntry& entry : *entries) names.push_back(entry.name);
  EXPECT_EQ(names, (std::vector<NativePath>{u"A", u"A LONG NAME 10", u"a long name 2", u"b", u"\u00FF", u"\u0100"}));
}

}  // namespace
}  // namespace tessaro
