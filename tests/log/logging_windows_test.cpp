// The logging port on its own: the line each kind of call leaves, and results passed on as
// they came.

#include "log/logging_windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "log/file_run_log.h"
#include "log/logging_ui.h"
#include "simulated_file_system.h"
#include "simulated_process.h"
#include "simulated_registry.h"
#include "simulated_shell.h"
#include "simulation_core.h"
#include "text/wide_text.h"

namespace tessaro {
namespace {

struct LinesLog final : RunLog {
  void write_line(std::string_view line) override { lines.emplace_back(line); }
  std::vector<std::string> lines;
};

struct AnsweringUi final : Ui {
  bool confirm(std::string_view) override { return answer; }
  void info(std::string_view) override {}
  void error(std::string_view) override {}
  bool answer = false;
};

TEST(LoggingShell, NamesTheFoldersItKnowsAndBracesAnyOther) {
  sim::SimulationCore core;
  sim::SimulatedShell shell{core};
  sim::SimulatedProcess texts{core};
  texts.messages[{false, 0x80070005u}] = u"Access is denied.\r\n";
  const Guid other{0x12345678, 0x9ABC, 0xDEF0, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
  shell.set_folder(other, static_cast<HResult>(0x80070005u));
  LinesLog log;
  LoggingShell logging(shell, log, texts);

  char16_t* path = nullptr;
  EXPECT_EQ(logging.sh_get_known_folder_path(other, 0, &path), static_cast<HResult>(0x80070005u));
  logging.co_task_mem_free(path);
  EXPECT_EQ(logging.sh_get_known_folder_path(known_folder::programs, 0, &path), hresult::s_ok);
  logging.co_task_mem_free(path);

  EXPECT_EQ(log.lines, (std::vector<std::string>{
                           "failed: find {12345678-9ABC-DEF0-0123-456789ABCDEF}: Access is denied. (0x80070005)",
                           "FOLDERID_Programs is C:\\Users\\Ann\\AppData\\Roaming\\Microsoft\\Windows\\Start "
                           "Menu\\Programs",
                       }));
  EXPECT_EQ(shell.outstanding_allocations(), 0u);
}

TEST(LoggingRegistry, ShowsEachValueAsAReaderWantsIt) {
  sim::SimulationCore core;
  sim::SimulatedRegistry registry{core};
  sim::SimulatedProcess texts{core};
  LinesLog log;
  LoggingRegistry logging(registry, log, texts);

  const auto key = logging.reg_create_key(WideString(u"Software\\Test"));
  ASSERT_TRUE(key);
  const std::byte text[] = {std::byte{'A'}, std::byte{0}, std::byte{0xDC}, std::byte{0xD8}, std::byte{0}, std::byte{0}};
  const std::byte dword[] = {std::byte{0x10}, std::byte{0x27}, std::byte{0}, std::byte{0}};
  const std::byte binary[] = {std::byte{1}, std::byte{2}, std::byte{3}};
  EXPECT_TRUE(logging.reg_set_value(*key, WideString(u""), registry_type::sz, text));
  EXPECT_TRUE(logging.reg_set_value(*key, WideString(u"Size"), registry_type::dword, dword));
  EXPECT_TRUE(logging.reg_set_value(*key, WideString(u"Blob"), 3, binary));
  logging.reg_close_key(*key);
  std::uint32_t size = 0;
  EXPECT_FALSE(logging.reg_get_value(WideString(u"Software\\Gone"), WideString(u"X"), rrf_rt_reg_sz | rrf_noexpand,
                                     std::nullopt, size));

  EXPECT_EQ(log.lines, (std::vector<std::string>{
                           "create the key HKCU\\Software\\Test",
                           "set the value HKCU\\Software\\Test\\(default) = \"A\xEF\xBF\xBD\"",
                           "set the value HKCU\\Software\\Test\\Size = 10000",
                           "set the value HKCU\\Software\\Test\\Blob = 3 bytes of type 3",
                           "absent: read the value HKCU\\Software\\Gone\\X",
                       }));
}

// The logging file system over a simulated volume with the folder C:\Data.
class LoggingFileSystemTest : public testing::Test {
 protected:
  LoggingFileSystemTest() { files.add_directory(u"C:\\Data"); }
  sim::SimulationCore core;
  sim::SimulatedFileSystem files{core};
  sim::SimulatedProcess texts{core};
  LinesLog log;
  LoggingFileSystem logging{files, log, texts};
};

TEST_F(LoggingFileSystemTest, NamesTheFileOfAFailedWriteByItsHandle) {
  const auto file =
      logging.create_file(WideString(u"C:\\Data\\a.txt"), file_access::generic_write, 0, file_disposition::create_new);
  ASSERT_TRUE(file);
  core.fail_operation(sim::Operation::write_file, u"", win32_error::disk_full);
  const std::byte byte{1};
  EXPECT_EQ(logging.write_file(*file, std::span(&byte, 1)), Win32Result<std::size_t>(std::unexpect, 112u));
  logging.close_file(*file);
  EXPECT_FALSE(logging.remove_directory(WideString(u"C:\\Data")));

  EXPECT_EQ(log.lines, (std::vector<std::string>{
                           "create the file C:\\Data\\a.txt",
                           "failed: write to C:\\Data\\a.txt: There is not enough space on the disk. (error 112)",
                           "not empty: remove the folder C:\\Data",
                       }));
}

// What is not there is an answer the logic weighs; only what could not be done is a failure.
TEST_F(LoggingFileSystemTest, LogsWhatIsNotThereAsAbsentAndOnlyFaultsAsFailed) {
  files.add_file(u"C:\\Data\\held.txt", "h");
  files.hold_open(u"C:\\Data\\held.txt");
  const auto at = [](std::u16string_view name) { return WideString(u"C:\\Data\\" + std::u16string(name)); };

  EXPECT_FALSE(logging.query_metadata(at(u"gone.txt")));
  EXPECT_FALSE(logging.get_file_attributes(at(u"no\\gone.txt")));
  EXPECT_FALSE(logging.list_folder(at(u"no")));
  EXPECT_FALSE(logging.create_file(at(u"gone.txt"), file_access::generic_read, file_share::all,
                                   file_disposition::open_existing));
  EXPECT_FALSE(logging.delete_file(at(u"gone.txt")));
  EXPECT_FALSE(logging.remove_directory(at(u"no")));
  EXPECT_FALSE(logging.move_file(at(u"gone.txt"), at(u"b.txt")));
  EXPECT_FALSE(logging.create_directory(WideString(u"C:\\Data")));
  EXPECT_FALSE(logging.move_file_replace(at(u"held.txt"), at(u"no\\b.txt")));
  EXPECT_FALSE(logging.delete_file(at(u"held.txt")));

  EXPECT_EQ(log.lines, (std::vector<std::string>{
                           "absent: look at C:\\Data\\gone.txt",
                           "absent: read the attributes of C:\\Data\\no\\gone.txt",
                           "absent: list the folder C:\\Data\\no",
                           "absent: open the file C:\\Data\\gone.txt",
                           "absent: delete the file C:\\Data\\gone.txt",
                           "absent: remove the folder C:\\Data\\no",
                           "absent: move C:\\Data\\gone.txt to C:\\Data\\b.txt",
                           "exists: create the folder C:\\Data",
                           "failed: move C:\\Data\\held.txt to C:\\Data\\no\\b.txt, replacing what is there: "
                           "The process cannot access the file because it is being used by another process. (error 32)",
                           "failed: delete the file C:\\Data\\held.txt: The process cannot access the file because it "
                           "is being used by another process. (error 32)",
                       }));
}

// Win32 codes in decimal, HRESULTs in hex, each after the system's text; an NT status's text
// comes from ntdll; a code without a text says why there is none.
TEST(LoggingProcess, GivesEachCodeWithTheSystemsText) {
  sim::SimulationCore core;
  sim::SimulatedProcess process{core};
  process.messages[{true, 0x00000022u}] = u"The wrong diskette is in the drive.\r\n";
  LinesLog log;
  CallLog lines(log, process);
  lines.failed("one", Win32Code{5});
  lines.failed("two", static_cast<HResult>(0x80070057u));
  lines.failed("three", Win32Code{0x10000022u});
  lines.failed("four", Win32Code{9999});
  process.messages[{false, 0x80070057u}] = u"The parameter is incorrect.\r\n";
  lines.failed("five", static_cast<HResult>(0x80070057u));
  EXPECT_EQ(log.lines, (std::vector<std::string>{
                           "failed: one: Access is denied. (error 5)",
                           "failed: two: 0x80070057 (no text: FormatMessageW() returned error 317)",
                           "failed: three: The wrong diskette is in the drive. (error 268435490)",
                           "failed: four: error 9999 (no text: FormatMessageW() returned error 317)",
                           "failed: five: The parameter is incorrect. (0x80070057)",
                       }));
}

TEST(LoggingUi, LogsTheQuestionAndTheAnswer) {
  LinesLog log;
  AnsweringUi inner;
  LoggingUi ui(inner, log);
  EXPECT_FALSE(ui.confirm("Close?"));
  inner.answer = true;
  EXPECT_TRUE(ui.confirm("Remove?"));
  ui.error("It failed.");
  EXPECT_EQ(log.lines, (std::vector<std::string>{"ask: Close?", "answer: no", "ask: Remove?", "answer: yes",
                                                 "error: It failed."}));
}

// The staging makes file calls from several threads at once: each failure still names its own
// file, on a line of its own in the log file.
TEST(LoggingFileSystem, FileCallsFromSeveralThreadsLogWholeLinesThatNameTheirFiles) {
  sim::SimulationCore core;
  sim::SimulatedFileSystem files{core};
  files.add_directory(u"C:\\stage");
  core.fail_operation(sim::Operation::write_file, u"", 112);
  sim::SimulationCore log_core;
  sim::SimulatedFileSystem log_files{log_core};
  sim::SimulatedProcess clock{log_core};
  auto log = FileRunLog::create(log_files, clock, u"C:\\run.log");
  ASSERT_TRUE(log.has_value());
  LoggingFileSystem logging(files, **log, clock);

  constexpr int thread_count = 8;
  constexpr int files_each = 20;
  const auto name_of = [](int t, int i) { return "C:\\stage\\f" + std::to_string(t) + "-" + std::to_string(i); };
  std::vector<std::string> expected;
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < thread_count; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < files_each; ++i) {
          const auto file = logging.create_file(to_wide(name_of(t, i)), file_access::generic_write, file_share::all,
                                                file_disposition::create_new);
          if (!file) continue;
          (void)logging.write_file(*file, std::as_bytes(std::span("x", 1)));
          logging.close_file(*file);
        }
      });
    }
    for (int t = 0; t < thread_count; ++t) {
      for (int i = 0; i < files_each; ++i) {
        const std::string name = name_of(t, i);
        expected.push_back("create the file " + name);
        expected.push_back("failed: write to " + name + ": There is not enough space on the disk. (error 112)");
      }
    }
  }
  log->reset();
  std::vector<std::string> lines;
  const std::string text = *log_files.content(u"C:\\run.log");
  for (std::size_t start = 0, end = 0; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    // Each line after its time: six places and a blank.
    lines.push_back(text.substr(start + 7, end - start - 7));
  }
  std::sort(lines.begin(), lines.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(lines, expected);
}

}  // namespace
}  // namespace tessaro
