// The shell adapter as the release build links it.

#include <windows.h>
#include <gtest/gtest.h>

#include "places/known_folders.h"
#include "system/result.h"
#include "system/win32/shell.h"

namespace tessaro {
namespace {

bool is_folder(const NativePath& path) {
  const std::wstring wide(path.begin(), path.end());
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

TEST(ShellAdapter, ResolvesTheStartMenuProgramsFolder) {
  win32::Win32Shell shell;
  const auto programs = known_folder_path(shell, known_folder::programs, 0);
  ASSERT_TRUE(programs.has_value());
  EXPECT_TRUE(programs->ends_with(u"\\Start Menu\\Programs"));
  EXPECT_TRUE(is_folder(*programs));
}

TEST(ShellAdapter, TheUsersProgramFilesFolderFailsUnderWine) {
  // Wine does not know FOLDERID_UserProgramFiles; the release build reports that as is.
  win32::Win32Shell shell;
  char16_t* path = nullptr;
  EXPECT_EQ(shell.sh_get_known_folder_path(known_folder::user_program_files, kf_flag_create, &path),
            hresult::e_invalidarg);
  EXPECT_EQ(path, nullptr);
  shell.co_task_mem_free(path);

  EXPECT_EQ(install_folder(shell), (Result<NativePath, IoError>(std::unexpect, IoError::os(0x80070057u))));
}

}  // namespace
}  // namespace tessaro
