// A quiet run's lines on the real standard error.
#include "ui/quiet_ui.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <string>

#include "file_content.h"
#include "system/win32/process.h"

namespace tessaro {
namespace {

// Points standard error at a fresh file (or at nothing) for the life of the object.
class RedirectedStandardError {
 public:
  explicit RedirectedStandardError(bool to_file) : saved_(GetStdHandle(STD_ERROR_HANDLE)) {
    wchar_t folder[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, folder);
    path_ = std::wstring(folder) + L"tessaro-quiet-ui-" + std::to_wstring(GetCurrentProcessId()) + L".txt";
    if (to_file) {
      file_ = CreateFileW(path_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                          nullptr);
    }
    SetStdHandle(STD_ERROR_HANDLE, to_file ? file_ : nullptr);
  }
  ~RedirectedStandardError() {
    SetStdHandle(STD_ERROR_HANDLE, saved_);
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    DeleteFileW(path_.c_str());
  }

  bool ready() const { return file_ != INVALID_HANDLE_VALUE; }

  std::string written() const { return file_content(path_).value_or(""); }

 private:
  HANDLE saved_;
  HANDLE file_ = INVALID_HANDLE_VALUE;
  std::wstring path_;
};

TEST(QuietUiOnWindows, WritesEachTextAndOneLineFeedToStandardError) {
  win32::Win32Process process;
  QuietUi ui(process);
  RedirectedStandardError redirected(true);
  ASSERT_TRUE(redirected.ready());
  ui.error("Tessaro could not be installed: payload damaged");
  ui.info("Tessaro wurde entfernt. L\xC3\xB6sche den Ordner.");
  EXPECT_TRUE(ui.confirm("Close Tessaro now?"));
  EXPECT_EQ(redirected.written(),
            "Tessaro could not be installed: payload damaged\nTessaro wurde entfernt. L\xC3\xB6sche den Ordner.\n");
}

TEST(QuietUiOnWindows, WithoutStandardErrorReturnsNormally) {
  win32::Win32Process process;
  QuietUi ui(process);
  RedirectedStandardError redirected(false);
  EXPECT_EQ(process.standard_handle(StandardStream::Error), std::nullopt);
  ui.error("nowhere to go");
  ui.info("nowhere either");
  EXPECT_TRUE(ui.confirm("yes?"));
}

}  // namespace
}  // namespace tessaro
