// The test-only shell adapter: FOLDERID_UserProgramFiles as Windows gives it by default.

#include <windows.h>
#include <gtest/gtest.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "places/known_folders.h"
#include "system/result.h"
#include "system/win32/shell.h"

namespace tessaro {
namespace {

NativePath local_app_data() {
  PWSTR path = nullptr;
  NativePath folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &path))) {
    for (const wchar_t* unit = path; *unit != L'\0'; ++unit) folder.push_back(static_cast<char16_t>(*unit));
  }
  CoTaskMemFree(path);
  return folder;
}

bool is_folder(const NativePath& path) {
  const std::wstring wide(path.begin(), path.end());
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

TEST(ShellFallbackAdapter, TheUsersProgramFilesFolderIsProgramsInTheLocalApplicationData) {
  const NativePath local = local_app_data();
  ASSERT_FALSE(local.empty());
  const NativePath expected = local + u"\\Programs";
  const std::wstring wide_expected(expected.begin(), expected.end());
  RemoveDirectoryW(wide_expected.c_str());  // empty in a fresh prefix; shows that it is created
  win32::Win32Shell shell;

  EXPECT_EQ(known_folder_path(shell, known_folder::user_program_files, kf_flag_create),
            (Result<NativePath, IoError>(expected)));
  EXPECT_TRUE(is_folder(expected));
  EXPECT_EQ(install_folder(shell), (Result<NativePath, IoError>(expected + u"\\tessaro")));
}

TEST(ShellFallbackAdapter, LeavesTheOtherFoldersToTheShell) {
  win32::Win32Shell shell;
  const auto programs = known_folder_path(shell, known_folder::programs, 0);
  ASSERT_TRUE(programs.has_value());
  EXPECT_TRUE(programs->ends_with(u"\\Start Menu\\Programs"));
}

}  // namespace
}  // namespace tessaro
