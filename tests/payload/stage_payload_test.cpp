#include "payload/stage_payload.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "files/write_new_file.h"
#include "install_folder.h"
#include "payload/segment_table.h"
#include "payload_builder.h"
#include "simulated_file_system.h"
#include "simulated_process.h"
#include "simulated_threads.h"
#include "simulation_core.h"

namespace tessaro {
namespace {

using test::Bytes;
using test::StoredEntry;

const NativePath folder = test::install_dir;

// Text large enough to need several pieces and several writes.
std::string large_content() {
  std::string out;
  for (int i = 0; out.size() < 700'000; ++i) out += "line " + std::to_string(i * 7919 % 100'003) + "\n";
  return out;
}

StoredEntry good(std::string name, EntryRole role, std::string content) {
  return test::stored_entry(std::move(name), role, std::move(content));
}

StoredEntry damaged(std::string name, EntryRole role, std::string content) {
  StoredEntry e = good(std::move(name), role, std::move(content));
  e.stored.back() ^= std::byte{0x01};  // the last byte of the Adler-32 trailer
  return e;
}

// The entries own their bytes; the payload views them.
class Staging : public testing::Test {
 protected:
  sim::SimulationCore core;
  sim::SimulatedFileSystem files{core};
  sim::SimulatedThreads threads;

  void SetUp() override { files.add_directory(folder); }

  static Payload payload_of(const std::vector<StoredEntry>& entries) { return test::payload_viewing(entries); }

  static NativePath in_folder(std::u16string_view name) { return folder + u"\\" + NativePath(name); }
};

std::vector<StoredEntry> three_entries() {
  return {good("tessaro-desktop.exe", EntryRole::Program, large_content()),
          good("THIRD-PARTY-NOTICES.txt", EntryRole::File, "notices\n"),
          good("uninstall.exe", EntryRole::Uninstaller, "MZ uninstaller")};
}

TEST_F(Staging, WritesEveryEntryUnderItsStagingNameFlushed) {
  const auto entries = three_entries();
  const auto total = stage_payload(files, threads, folder, payload_of(entries));
  ASSERT_TRUE(total.has_value());
  EXPECT_EQ(total->total, entries[0].size + entries[1].size + entries[2].size);
  EXPECT_EQ(files.list(folder),
            (std::vector<NativePath>{u"THIRD-PARTY-NOTICES.txt.tessaro-new", u"tessaro-desktop.exe.tessaro-new",
                                     u"uninstall.exe.tessaro-new"}));
  files.lose_unflushed();  // what a crash right now would leave
  EXPECT_EQ(files.content(in_folder(u"tessaro-desktop.exe.tessaro-new")), entries[0].content);
  EXPECT_EQ(files.content(in_folder(u"THIRD-PARTY-NOTICES.txt.tessaro-new")), "notices\n");
  EXPECT_EQ(files.content(in_folder(u"uninstall.exe.tessaro-new")), "MZ uninstaller");
  EXPECT_EQ(files.open_handles(), 0u);
}

TEST_F(Staging, AnEntryOfSizeZeroIsAnEmptyFile) {
  const std::vector<StoredEntry> entries{good("p.exe", EntryRole::Program, ""),
                                         good("u.exe", EntryRole::Uninstaller, "u")};
  const auto total = stage_payload(files, threads, folder, payload_of(entries));
  ASSERT_TRUE(total.has_value());
  EXPECT_EQ(total->total, 1u);
  files.lose_unflushed();
  EXPECT_EQ(files.content(in_folder(u"p.exe.tessaro-new")), "");
}

TEST_F(Staging, ReplacesAStagingFileLeftByAnEarlierRun) {
  files.add_file(in_folder(u"uninstall.exe.tessaro-new"), "a much longer leftover from the run before");
  ASSERT_TRUE(stage_payload(files, threads, folder, payload_of(three_entries())).has_value());
  EXPECT_EQ(files.content(in_folder(u"uninstall.exe.tessaro-new")), "MZ uninstaller");
}

TEST_F(Staging, WritesAllAfterPartialWrites) {
  files.max_write_chunk = 1000;
  const auto entries = three_entries();
  ASSERT_TRUE(stage_payload(files, threads, folder, payload_of(entries)).has_value());
  EXPECT_EQ(files.content(in_folder(u"tessaro-desktop.exe.tessaro-new")), entries[0].content);
}

TEST_F(Staging, AFailingThirdOfFiveRemovesTheStagingFilesOfTheFirstTwo) {
  files.add_file(in_folder(u"tessaro-desktop.exe"), "installed program");
  const std::vector<StoredEntry> entries{
      good("tessaro-desktop.exe", EntryRole::Program, "new program"), good("a.txt", EntryRole::File, "a"),
      damaged("b.txt", EntryRole::File, "b content"), good("c.txt", EntryRole::File, "c"),
      good("uninstall.exe", EntryRole::Uninstaller, "u")};
  const auto total = stage_payload(files, threads, folder, payload_of(entries));
  ASSERT_FALSE(total.has_value());
  EXPECT_EQ(total.error(), InstallError(BadPayload::damaged()));
  // Only the installed file is left; the staging names of all five were deleted.
  EXPECT_EQ(files.list(folder), std::vector<NativePath>{u"tessaro-desktop.exe"});
  EXPECT_EQ(files.content(in_folder(u"tessaro-desktop.exe")), "installed program");
  std::vector<std::u16string> deleted;
  bool cleaning = false;
  for (const auto& call : core.calls()) {
    if (call.operation == sim::Operation::create_file && call.subject == in_folder(u"b.txt.tessaro-new")) {
      cleaning = true;
    }
    if (cleaning && call.operation == sim::Operation::delete_file) deleted.push_back(call.subject);
  }
  EXPECT_EQ(deleted,
            (std::vector<std::u16string>{in_folder(u"tessaro-desktop.exe.tessaro-new"), in_folder(u"a.txt.tessaro-new"),
                                         in_folder(u"b.txt.tessaro-new"), in_folder(u"c.txt.tessaro-new"),
                                         in_folder(u"uninstall.exe.tessaro-new")}));
  EXPECT_EQ(files.open_handles(), 0u);
}

TEST_F(Staging, AStreamFoundDamagedAfterSomeWritesLeavesNoFile) {
  const std::vector<StoredEntry> entries{damaged("tessaro-desktop.exe", EntryRole::Program, large_content()),
                                         good("uninstall.exe", EntryRole::Uninstaller, "u")};
  const auto total = stage_payload(files, threads, folder, payload_of(entries));
  ASSERT_FALSE(total.has_value());
  EXPECT_EQ(total.error(), InstallError(BadPayload::damaged()));
  EXPECT_GT(core.count(sim::Operation::write_file), 0u);
  EXPECT_TRUE(files.list(folder).empty());
  EXPECT_EQ(files.open_handles(), 0u);
}

TEST_F(Staging, AWrongSizeRemovesEveryStagingFile) {
  auto entries = three_entries();
  entries[2].size += 1;
  const auto total = stage_payload(files, threads, folder, payload_of(entries));
  ASSERT_FALSE(total.has_value());
  EXPECT_EQ(total.error(), InstallError(BadPayload::wrong_size()));
  EXPECT_TRUE(files.list(folder).empty());
}

struct IoFailureCase {
  std::string what;
  std::function<void(sim::SimulationCore&, sim::SimulatedFileSystem&)> plant;
  IoError expected;
};

void PrintTo(const IoFailureCase& c, std::ostream* out) { *out << c.what; }

const std::u16string second_staging = u"THIRD-PARTY-NOTICES.txt.tessaro-new";

std::vector<IoFailureCase> io_failure_cases() {
  return {
      {"the delete of a leftover is refused",
       [](auto& core, auto& files) {
         files.add_file(folder + u"\\" + second_staging, "left by an earlier run");
         core.fail_operation(sim::Operation::delete_file, second_staging, 5, 1);
       },
       IoError::os(5)},
      {"the create fails",
       [](auto& core, auto&) { core.fail_operation(sim::Operation::create_file, second_staging, 32); },
       IoError::os(32)},
      {"a write fails", [](auto& core, auto&) { core.fail_operation(sim::Operation::write_file, second_staging, 112); },
       IoError::os(112)},
      {"a write takes no byte", [](auto&, auto& files) { files.zero_write_after_bytes = 100'000; },
       IoError::fault(IoFault::WriteTookNothing)},
      {"the flush fails",
       [](auto& core, auto&) { core.fail_operation(sim::Operation::flush_file_buffers, second_staging, 29); },
       IoError::os(29)},
  };
}

class StagingIoFailure : public Staging, public testing::WithParamInterface<IoFailureCase> {};

TEST_P(StagingIoFailure, ReportsTheErrorClosesTheFileAndRemovesTheStagingFiles) {
  GetParam().plant(core, files);
  const auto total = stage_payload(files, threads, folder, payload_of(three_entries()));
  ASSERT_FALSE(total.has_value());
  EXPECT_EQ(total.error(), InstallError(GetParam().expected));
  EXPECT_EQ(files.open_handles(), 0u);
  EXPECT_TRUE(files.list(folder).empty());
}

INSTANTIATE_TEST_SUITE_P(Faults, StagingIoFailure, testing::ValuesIn(io_failure_cases()));

// The leftover that the create found went before the delete came: the create is tried again.
TEST_F(Staging, ADeleteThatFindsNothingIsNoError) {
  core.fail_operation(sim::Operation::create_file, second_staging, 80, 1);  // ERROR_FILE_EXISTS
  EXPECT_TRUE(stage_payload(files, threads, folder, payload_of(three_entries())).has_value());
}

TEST_F(Staging, AFailingCleanupDeleteIsDropped) {
  core.fail_operation(sim::Operation::create_file, second_staging, 5);
  // The cleanup's delete is refused.
  core.fail_operation(sim::Operation::delete_file, u"tessaro-desktop.exe.tessaro-new", 32);
  const auto total = stage_payload(files, threads, folder, payload_of(three_entries()));
  ASSERT_FALSE(total.has_value());
  EXPECT_EQ(total.error(), InstallError(IoError::os(5)));
  // The first staging file could not be deleted and stays; the cleanup still went on.
  EXPECT_EQ(files.list(folder), std::vector<NativePath>{u"tessaro-desktop.exe.tessaro-new"});
  EXPECT_EQ(core.count(sim::Operation::delete_file), 3u);
}

// Through the run's FileRetry the cleanup is the last one: a staging file that a scanner holds
// for a moment is waited for, and every staging file is deleted with one call unless it has to
// wait. Nothing is left for the install to delete again.
TEST_F(Staging, ThroughTheRunsRetriesTheCleanupWaitsAndIsTheOnlyOne) {
  struct Log final : RunLog {
    void write_line(std::string_view line) override { lines.emplace_back(line); }
    std::vector<std::string> lines;
  } log;
  sim::SimulatedProcess process{core};
  FileRetry retry{files, process, log};
  core.fail_operation(sim::Operation::create_file, second_staging, 5);
  // A scanner opens the first staging file as soon as it is written, for 30 ms.
  core.fail_operation(sim::Operation::delete_file, u"tessaro-desktop.exe.tessaro-new", 32, 2);
  const auto total = stage_payload(retry, threads, folder, payload_of(three_entries()));
  ASSERT_FALSE(total.has_value());
  EXPECT_EQ(total.error(), InstallError(IoError::os(5)));
  EXPECT_TRUE(files.list(folder).empty());
  // Two refused tries and the one that deleted it, then one for each of the other two.
  EXPECT_EQ(core.count(sim::Operation::delete_file), 5u);
  EXPECT_GT(process.slept_milliseconds(), 0u);
  EXPECT_TRUE(std::ranges::none_of(log.lines, [](const std::string& line) { return line.starts_with("ignored"); }));
}

// A stream's fault wins over a file-system failure of the same entry, as if the entry had
// been inflated in full before its file was touched.
TEST_F(Staging, TheStreamOutcomeWinsOverAFileSystemFailure) {
  core.fail_operation(sim::Operation::create_file, u"tessaro-desktop.exe.tessaro-new", 5);
  const std::vector<StoredEntry> entries{damaged("tessaro-desktop.exe", EntryRole::Program, large_content()),
                                         good("uninstall.exe", EntryRole::Uninstaller, "u")};
  const auto total = stage_payload(files, threads, folder, payload_of(entries));
  ASSERT_FALSE(total.has_value());
  EXPECT_EQ(total.error(), InstallError(BadPayload::damaged()));
}

TEST_F(Staging, AWriteFailureBeforeAWrongSizeIsReportedAsTheWrongSize) {
  core.fail_operation(sim::Operation::write_file, u"tessaro-desktop.exe.tessaro-new", 112);
  auto entries = three_entries();
  entries[0].size -= 1;
  const auto total = stage_payload(files, threads, folder, payload_of(entries));
  ASSERT_FALSE(total.has_value());
  EXPECT_EQ(total.error(), InstallError(BadPayload::wrong_size()));
  EXPECT_TRUE(files.list(folder).empty());
}

// A program packed in segments of 64 KiB, as the packer packs a large one.
constexpr std::size_t test_segment = 64 * 1024;

StoredEntry segmented(std::string name, EntryRole role, std::string content) {
  StoredEntry e = good(std::move(name), role, std::move(content));
  e.stored = test::segmented_entry(2, e.name, e.content, test_segment).stored;
  return e;
}

std::vector<StoredEntry> with_segmented_program() {
  return {segmented("tessaro-desktop.exe", EntryRole::Program, large_content()),
          good("uninstall.exe", EntryRole::Uninstaller, "MZ uninstaller")};
}

const std::u16string program_staging = u"tessaro-desktop.exe.tessaro-new";

TEST_F(Staging, ASegmentedEntryIsWrittenSegmentBySegmentAndFlushed) {
  const auto entries = with_segmented_program();
  ASSERT_TRUE(stage_payload(files, threads, folder, payload_of(entries)).has_value());
  files.lose_unflushed();
  EXPECT_EQ(files.content(in_folder(program_staging)), entries[0].content);
  const std::size_t segments = (entries[0].content.size() + test_segment - 1) / test_segment;
  EXPECT_EQ(core.count(sim::Operation::write_file), segments + 1);  // and one for the uninstaller
  EXPECT_EQ(files.open_handles(), 0u);
}

TEST_F(Staging, ADamagedSegmentLeavesNoFile) {
  auto entries = with_segmented_program();
  const auto table = read_segment_table(entries[0].stored);
  entries[0].stored[table->table.segments[5].stored_start + 50] ^= std::byte{0x10};
  const auto total = stage_payload(files, threads, folder, payload_of(entries));
  ASSERT_FALSE(total.has_value());
  EXPECT_EQ(total.error(), InstallError(BadPayload::damaged()));
  EXPECT_EQ(core.count(sim::Operation::write_file), 5u);  // the five sound segments before it
  EXPECT_TRUE(files.list(folder).empty());
  EXPECT_EQ(files.open_handles(), 0u);
}

TEST_F(Staging, AFailedWriteOfALaterSegmentLeavesNoFile) {
  files.zero_write_after_bytes = 2 * test_segment + 10;  // inside the third segment
  const auto total = stage_payload(files, threads, folder, payload_of(with_segmented_program()));
  ASSERT_FALSE(total.has_value());
  EXPECT_EQ(total.error(), InstallError(IoError::fault(IoFault::WriteTookNothing)));
  EXPECT_TRUE(files.list(folder).empty());
  EXPECT_EQ(files.open_handles(), 0u);
}

// As for one stream: the segments after a failed write are still inflated and checked, and a
// damaged one decides the outcome.
TEST_F(Staging, ADamagedSegmentAfterAFailedWriteIsReportedAsDamaged) {
  core.fail_operation(sim::Operation::write_file, program_staging, 112);
  auto entries = with_segmented_program();
  const auto table = read_segment_table(entries[0].stored);
  entries[0].stored[table->table.segments.back().stored_start + 20] ^= std::byte{0x10};
  const auto total = stage_payload(files, threads, folder, payload_of(entries));
  ASSERT_FALSE(total.has_value());
  EXPECT_EQ(total.error(), InstallError(BadPayload::damaged()));
  EXPECT_TRUE(files.list(folder).empty());
}

// Entries whose names hold installed files are compared with them: an equal one stages nothing;
// one that differs, or whose file cannot be read, is staged in full with the payload's bytes,
// and the installed file is left as it was.
TEST_F(Staging, AComparedEntryIsStagedOnlyWhenItsInstalledFileDiffers) {
  struct Case {
    const char* name;
    std::function<std::string(const std::string&)> installed_program;
    std::function<void(sim::SimulationCore&)> fault;
    std::vector<char> unchanged;
  };
  const auto none = [](sim::SimulationCore&) {};
  const Case cases[] = {
      {"the same bytes", [](const std::string& c) { return c; }, none, {1, 1}},
      {"a byte other in the sixth segment",
       [](const std::string& c) {
         std::string other = c;
         other[5 * test_segment + 3] ^= 0x01;
         return other;
       },
       none,
       {0, 1}},
      {"a byte more", [](const std::string& c) { return c + "!"; }, none, {0, 1}},
      {"a read that fails",
       [](const std::string& c) { return c; },
       [](sim::SimulationCore& faults) {
         faults.fail_operation(sim::Operation::read_file, u"tessaro-desktop.exe", 5, 1);
       },
       {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimulationCore world_core;
    sim::SimulatedFileSystem world_files{world_core};
    world_files.add_directory(folder);
    const auto entries = with_segmented_program();
    const std::string installed = c.installed_program(entries[0].content);
    world_files.add_file(in_folder(u"tessaro-desktop.exe"), installed);
    world_files.add_file(in_folder(u"uninstall.exe"), entries[1].content);
    c.fault(world_core);
    const auto listing = FolderListing::of(world_files, folder);
    ASSERT_TRUE(listing.has_value());
    ListedNames names(world_files, folder, *listing);
    const std::vector<char> comparable{1, 1};
    const InstalledFiles in_place{.comparable = comparable, .names = names};
    const auto staged = stage_payload(world_files, threads, folder, payload_of(entries), &in_place);
    ASSERT_TRUE(staged.has_value());
    EXPECT_EQ(staged->unchanged, c.unchanged);
    EXPECT_EQ(world_files.content(in_folder(u"tessaro-desktop.exe")), installed);
    world_files.lose_unflushed();
    const bool staged_program = c.unchanged[0] == 0;
    EXPECT_EQ(world_files.content(in_folder(program_staging)),
              staged_program ? std::optional(entries[0].content) : std::nullopt);
    EXPECT_FALSE(world_files.exists(in_folder(u"uninstall.exe.tessaro-new")));
    EXPECT_EQ(world_files.open_handles(), 0u);
  }
}

class WriteNewFile : public Staging {};

TEST_F(WriteNewFile, CreatesWritesFlushesAndClosesWithoutAskingAboutTheName) {
  const auto written = write_new_file(files, in_folder(u"tessaro-install.txt.tessaro-new"), test::bytes_of("new"));
  ASSERT_TRUE(written.has_value());
  files.lose_unflushed();
  EXPECT_EQ(files.content(in_folder(u"tessaro-install.txt.tessaro-new")), "new");
  EXPECT_EQ(core.operations(),
            (std::vector<std::string>{"create_file", "write_file", "flush_file_buffers", "close_file"}));
  // GENERIC_READ | GENERIC_WRITE, shared for reading, writing and deleting, CREATE_NEW.
  EXPECT_EQ(files.opens(), (std::vector<sim::SimulatedFileSystem::OpenRequest>{
                               {in_folder(u"tessaro-install.txt.tessaro-new"), 0xC0000000u, 0x7u, 1u}}));
}

TEST_F(WriteNewFile, ALeftoverIsDeletedOnlyWhenTheCreateFindsIt) {
  files.add_file(in_folder(u"tessaro-install.txt.tessaro-new"), "stale and longer than the new content");
  const auto written = write_new_file(files, in_folder(u"tessaro-install.txt.tessaro-new"), test::bytes_of("new"));
  ASSERT_TRUE(written.has_value());
  files.lose_unflushed();
  EXPECT_EQ(files.content(in_folder(u"tessaro-install.txt.tessaro-new")), "new");
  EXPECT_EQ(core.operations(), (std::vector<std::string>{"create_file", "delete_file", "create_file", "write_file",
                                                         "flush_file_buffers", "close_file"}));
}

TEST_F(WriteNewFile, EmptyBytesMakeAnEmptyFlushedFile) {
  ASSERT_TRUE(write_new_file(files, in_folder(u"empty"), {}).has_value());
  EXPECT_EQ(files.content(in_folder(u"empty")), "");
  EXPECT_EQ(core.count(sim::Operation::flush_file_buffers), 1u);
  EXPECT_EQ(core.count(sim::Operation::write_file), 0u);
}

TEST_F(WriteNewFile, CreatesExclusively) {
  // The delete claims there was nothing, yet a file is there: the create must not open it.
  files.add_file(in_folder(u"f"), "someone else's");
  core.fail_operation(sim::Operation::delete_file, u"f", 2);
  const auto written = write_new_file(files, in_folder(u"f"), test::bytes_of("x"));
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error(), IoError::os(80));  // ERROR_FILE_EXISTS
  EXPECT_EQ(files.content(in_folder(u"f")), "someone else's");
}

struct WriteFailureCase {
  std::string what;
  sim::Operation operation;
  std::uint32_t code;
  std::size_t closes;
};

void PrintTo(const WriteFailureCase& c, std::ostream* out) { *out << c.what; }

class WriteNewFileFailure : public Staging, public testing::WithParamInterface<WriteFailureCase> {};

TEST_P(WriteNewFileFailure, ReturnsTheSystemCodeAndClosesTheHandle) {
  files.add_file(in_folder(u"f"), "a leftover");
  core.fail_operation(GetParam().operation, u"f", GetParam().code);
  const auto written = write_new_file(files, in_folder(u"f"), test::bytes_of("content"));
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error(), IoError::os(GetParam().code));
  EXPECT_EQ(core.count(sim::Operation::close_file), GetParam().closes);
  EXPECT_EQ(files.open_handles(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Faults, WriteNewFileFailure,
                         testing::Values(WriteFailureCase{"delete refused", sim::Operation::delete_file, 5, 0},
                                         WriteFailureCase{"create fails", sim::Operation::create_file, 5, 0},
                                         WriteFailureCase{"write fails", sim::Operation::write_file, 112, 1},
                                         WriteFailureCase{"flush fails", sim::Operation::flush_file_buffers, 29, 1}));

TEST_F(WriteNewFile, AWriteOfNoBytesIsTheWriteZeroError) {
  files.zero_write_after_bytes = 3;
  const auto written = write_new_file(files, in_folder(u"f"), test::bytes_of("content"));
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error(), IoError::fault(IoFault::WriteTookNothing));
  EXPECT_EQ(files.open_handles(), 0u);
}

}  // namespace
}  // namespace tessaro
