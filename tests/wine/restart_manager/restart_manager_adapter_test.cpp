// Closing the running client against the real calls under Wine: the Restart Manager as
// Wine offers it, and the fallback probe over the real file system, with hold-file.exe
// as the other process that holds a file open without sharing.

#include <windows.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "running/close_running_program.h"
#include "running/files_in_use.h"
#include "running/running_programs.h"
#include "running_under_wine.h"
#include "system/result.h"

namespace tessaro {
namespace {

TEST_F(RunningUnderWine, TheProbeNamesTheFileThatAnotherProcessHolds) {
  HeldFile holder(wide(library_));
  ASSERT_TRUE(holder.held());
  const std::vector<NativePath> paths{program_, folder_ + u"\\gone.dll", library_};

  // Held for good: named once the probe's patience is spent.
  EXPECT_EQ(find_files_in_use(files_, process_, paths), std::vector<NativePath>{library_});
}

TEST_F(RunningUnderWine, TheProbeWaitsForAFileHeldForAMoment) {
  auto holder = std::make_unique<HeldFile>(wide(library_));
  ASSERT_TRUE(holder->held());
  std::thread release([&] {
    Sleep(1000);
    holder.reset();
  });
  const std::vector<NativePath> paths{program_, library_};

  EXPECT_TRUE(find_files_in_use(files_, process_, paths).empty());
  release.join();
}

TEST_F(RunningUnderWine, TheProbeLeavesFreeFilesAsTheyWere) {
  const std::vector<NativePath> paths{program_, library_};

  EXPECT_TRUE(find_files_in_use(files_, process_, paths).empty());
  // Opened for writing but neither truncated nor kept open: the bytes are there and a
  // plain delete works.
  EXPECT_EQ(content_of(program_), std::string(content));
  EXPECT_EQ(content_of(library_), std::string(content));
  EXPECT_TRUE(DeleteFileW(wide(program_).c_str()));
}

TEST_F(RunningUnderWine, TheRestartManagerIsThereAndReportsNothingRunning) {
  HeldFile holder(wide(program_));
  ASSERT_TRUE(holder.held());
  const std::vector<NativePath> paths{program_, library_};

  // Wine loads its own rstrtmgr.dll from the system folder; its sessions list nobody, even
  // for a file that another process holds.
  EXPECT_EQ(query_running_programs(restart_manager_, paths), (Result<std::vector<AffectedProgram>, IoError>()));
}

// Wine's Restart Manager is a stub: every call succeeds and the list is always empty.
TEST_F(RunningUnderWine, TheRestartManagerCallsAsWineAnswersThem) {
  HeldFile holder(wide(program_));
  ASSERT_TRUE(holder.held());
  std::array<char16_t, rm_session_key_units> key{};
  std::uint32_t session = 0;
  ASSERT_EQ(restart_manager_.rm_start_session(session, key), Win32Result<>());
  const std::vector<WideString> files{WideString(program_)};
  // The processes go as RM_UNIQUE_PROCESS entries beside the files.
  const std::vector<RmUniqueProcess> processes{{GetCurrentProcessId(), 0}};
  EXPECT_EQ(restart_manager_.rm_register_resources(session, files, processes), Win32Result<>());
  std::uint32_t needed = 7;
  std::uint32_t count = 0;
  std::uint32_t reasons = 7;
  EXPECT_EQ(restart_manager_.rm_get_list(session, needed, count, {}, reasons), Win32Result<>());
  EXPECT_EQ(needed, 0u);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(reasons, 7u);  // the stub does not even write the reasons; the setup ignores them
  restart_manager_.rm_end_session(session);
}

TEST_F(RunningUnderWine, ClosingFindsNothingRunningAndAsksNothing) {
  HeldFile holder(wide(program_));
  ASSERT_TRUE(holder.held());
  const std::vector<NativePath> paths{program_, library_};
  CountingUi ui;

  EXPECT_EQ(run_closing_procedure({restart_manager_, files_, process_}, ui, "Close Tessaro now?", folder_, paths),
            CloseOutcome{close_outcome::NothingRunning{}});
  EXPECT_EQ(ui.questions, 0);
}

// The demo client run from the folder: the Restart Manager is a stub here, so only the process
// list finds it; one question, its window is asked to close, and it is gone before the wait ends.
TEST_F(RunningUnderWine, OnADisplayTheProcessListFindsTheClientInTheFolderAndItsWindowClosesIt) {
  if (GetEnvironmentVariableW(L"TESSARO_ON_A_DISPLAY", nullptr, 0) == 0) GTEST_SKIP() << "needs a display";
  const std::wstring client = wide(folder_) + L"\\tessaro-desktop.exe";
  std::wstring demo = L"Z:";
  for (const char c : std::string_view(TESSARO_DEMO_CLIENT_UNIX_PATH)) demo.push_back(c == '/' ? L'\\' : c);
  ASSERT_TRUE(CopyFileW(demo.c_str(), client.c_str(), TRUE));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  std::wstring command = L"\"" + client + L"\"";
  ASSERT_TRUE(
      CreateProcessW(client.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started));
  WaitForInputIdle(started.hProcess, 10'000);
  const std::vector<NativePath> paths{native(client), library_};
  CountingUi ui;

  EXPECT_EQ(run_closing_procedure({restart_manager_, files_, process_}, ui, "Close Tessaro now?", folder_, paths),
            CloseOutcome{close_outcome::Closed{}});
  EXPECT_EQ(ui.questions, 1);
  EXPECT_EQ(WaitForSingleObject(started.hProcess, 10'000), WAIT_OBJECT_0);
  DWORD exit_code = STILL_ACTIVE;
  GetExitCodeProcess(started.hProcess, &exit_code);
  EXPECT_EQ(exit_code, 0u);  // it ended as its window's close ends it, not killed
  if (WaitForSingleObject(started.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(started.hProcess, 1);
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  EXPECT_TRUE(DeleteFileW(client.c_str()));
}

}  // namespace
}  // namespace tessaro
