// Closing the running client against the real calls under Wine: the Restart Manager as
// Wine offers it, and the fallback probe over the real file system, with hold-file.exe
// as the other process that holds a file open without sharing.

#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <thread>
#include <string_view>
#include <vector>

#include "running_under_wine.h"
#include "running/close_running_program.h"
#include "running/files_in_use.h"
#include "running/running_programs.h"

namespace tessaro {
namespace {

TEST_F(RunningUnderWine, TheProbeNamesTheFileThatAnotherProcessHolds) {
  HeldFile holder(wide(library_));
  ASSERT_TRUE(holder.held());
  const std::vector<NativePath> paths{program_, folder_ + u"\\gone.dll", library_};

  // Held for good: named once the probe's patience is spent.
  EXPECT_EQ(find_files_in_use(files_, process_, paths), std::vector<std::string>{"crypto.dll"});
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
  EXPECT_EQ(query_running_programs(restart_manager_, paths),
            (std::expected<std::vector<AffectedProgram>, IoError>()));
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

  EXPECT_EQ(run_closing_procedure({restart_manager_, files_, process_}, ui, "Close Tessaro now?", paths),
            CloseOutcome{close_outcome::NothingRunning{}});
  EXPECT_EQ(ui.questions, 0);
}

}  // namespace
}  // namespace tessaro
