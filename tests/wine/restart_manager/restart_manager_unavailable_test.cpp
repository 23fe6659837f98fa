// Closing the running client when rstrtmgr.dll cannot be loaded. The test script disables
// the library for this program only (a Wine load-order override), as a system without it
// would be: the adapter reports the load error and closing falls back to the probe.

#include <windows.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "running/close_running_program.h"
#include "running_under_wine.h"
#include "system/result.h"

namespace tessaro {
namespace {

TEST_F(RunningUnderWine, EveryRestartManagerCallReportsTheLoadError) {
  std::array<char16_t, rm_session_key_units> key{};
  std::uint32_t session = 0;
  EXPECT_EQ(restart_manager_.rm_start_session(session, key), Win32Result<>(std::unexpect, win32_error::mod_not_found));
  const std::vector<WideString> files{WideString(program_)};
  EXPECT_EQ(restart_manager_.rm_register_resources(session, files, {}),
            Win32Result<>(std::unexpect, win32_error::mod_not_found));
  // Nothing of it was loaded from anywhere else either.
  EXPECT_EQ(GetModuleHandleW(L"rstrtmgr.dll"), nullptr);
}

TEST_F(RunningUnderWine, ClosingProbesTheFilesInstead) {
  HeldFile holder(wide(program_));
  ASSERT_TRUE(holder.held());
  const std::vector<NativePath> paths{program_, library_};
  CountingUi ui;

  EXPECT_EQ(close_running_program({restart_manager_, files_, process_}, ui, "Close Tessaro now?", folder_, paths),
            (Result<void, StepError>(std::unexpect, FileInUse{program_, {}})));
  EXPECT_EQ(ui.questions, 0);
}

}  // namespace
}  // namespace tessaro
