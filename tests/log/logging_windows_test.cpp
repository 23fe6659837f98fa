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
#include "windows/wide_text.h"
#include "simulated_file_system.h"
#include "simulated_registry.h"
#include "simulated_shell.h"
#include "simulation_core.h"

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
  const Guid other{0x12345678, 0x9ABC, 0xDEF0, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
  shell.set_folder(other, static_cast<HResult>(0x80070005u));
  LinesLog log;
  LoggingShell logging(shell, log);

  char16_t* path = nullptr;
  EXPECT_EQ(logging.sh_get_known_folder_path(other, 0, &path), static_cast<HResult>(0x80070005u));
  logging.co_task_mem_free(path);
  EXPECT_EQ(logging.sh_get_known_folder_path(known_folder::programs, 0, &path), hresult::s_ok);
  logging.co_task_mem_free(path);

  EXPECT_EQ(log.lines, (std::vector<std::string>{
                           "failed: find {12345678-9ABC-DEF0-0123-456789ABCDEF}: os error -2147024891",
                           "FOLDERID_Programs is C:\\Users\\Ann\\AppData\\Roaming\\Microsoft\\Windows\\Start "
                           "Menu\\Programs",
                       }));
  EXPECT_EQ(shell.outstanding_allocations(), 0u);
}

TEST(LoggingRegistry, ShowsEachValueAsAReaderWantsIt) {
  sim::SimulationCore core;
  sim::SimulatedRegistry registry{core};
  LinesLog log;
  LoggingRegistry logging(registry, log);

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
  EXPECT_FALSE(logging.reg_get_value(WideString(u"Software\\Gone"), WideString(u"X"), rrf_rt_reg_sz | rrf_noexpand, std::nullopt, size));

  EXPECT_EQ(log.lines, (std::vector<std::string>{
                           "create the key HKCU\\Software\\Test",
                           "set the value HKCU\\Software\\Test\\(default) = \"A\xEF\xBF\xBD\"",
                           "set the value HKCU\\Software\\Test\\Size = 10000",
                           "set the value HKCU\\Software\\Test\\Blob = 3 bytes of type 3",
                           "failed: read the value HKCU\\Software\\Gone\\X: os error 2",
                       }));
}

TEST(LoggingFileSystem, NamesTheFileOfAFailedWriteByItsHandle) {
  sim::SimulationCore core;
  sim::SimulatedFileSystem files{core};
  files.add_directory(u"C:\\Data");
  LinesLog log;
  LoggingFileSystem logging(files, log);

  const auto file = logging.create_file(WideString(u"C:\\Data\\a.txt"), file_access::generic_write, 0,
                                        file_disposition::create_new);
  ASSERT_TRUE(file);
  core.fail_operation("write_file", u"", win32_error::disk_full);
  const std::byte byte{1};
  EXPECT_EQ(logging.write_file(*file, std::span(&byte, 1)), Win32Result<std::size_t>(std::unexpect, 112u));
  logging.close_file(*file);
  EXPECT_FALSE(logging.remove_directory(WideString(u"C:\\Data")));

  EXPECT_EQ(log.lines, (std::vector<std::string>{
                           "create the file C:\\Data\\a.txt",
                           "failed: write to C:\\Data\\a.txt: os error 112",
                           "failed: remove the folder C:\\Data: os error 145",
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
  core.fail_operation("write_file", u"", 112);
  sim::SimulationCore log_core;
  sim::SimulatedFileSystem log_files{log_core};
  auto log = FileRunLog::create(log_files, u"C:\\run.log");
  ASSERT_TRUE(log.has_value());
  LoggingFileSystem logging(files, **log);

  constexpr int thread_count = 8;
  constexpr int files_each = 20;
  const auto name_of = [](int t, int i) { return "C:\\stage\\f" + std::to_string(t) + "-" + std::to_string(i); };
  std::vector<std::string> expected;
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < thread_count; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < files_each; ++i) {
          const auto file = logging.create_file(to_wide(name_of(t, i)), file_access::generic_write,
                                                file_share::all, file_disposition::create_new);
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
        expected.push_back("failed: write to " + name + ": os error 112");
      }
    }
  }
  log->reset();
  std::vector<std::string> lines;
  const std::string text = *log_files.content(u"C:\\run.log");
  for (std::size_t start = 0, end = 0; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  std::sort(lines.begin(), lines.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(lines, expected);
}

}  // namespace
}  // namespace tessaro
