// The file-system adapter on real files under Wine, in a fresh folder under the temporary
// folder: what the file rules' table (tests/system) does not show, because it reads only the
// bits and the part of a path that the setup uses.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "system/win32/file_system.h"
#include "temporary_folder.h"

namespace tessaro {

void PrintTo(const FolderEntry& entry, std::ostream* out) {
  *out << std::string(entry.name.begin(), entry.name.end()) << " (attributes " << entry.attributes << ")";
}

namespace {

std::u16string to_u16(std::wstring_view text) { return std::u16string(text.begin(), text.end()); }
std::wstring to_w(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

class FileSystemAdapter : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder_.made()); }

  std::wstring at(std::wstring_view name) const { return folder_.path() + L"\\" + std::wstring(name); }
  WideString wide_at(std::wstring_view name) const { return WideString(to_u16(at(name))); }

  void make_file(std::wstring_view name) {
    HANDLE h = CreateFileW(at(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
  }

  TemporaryFolder folder_{L"tessaro-files"};
  win32::Win32FileSystem files_;
};

// Every bit the system gives is passed on, FILE_ATTRIBUTE_ARCHIVE included.
TEST_F(FileSystemAdapter, ListsEachNameWithAllItsAttributeBits) {
  make_file(L"Plain.txt");
  make_file(L"locked.txt");
  ASSERT_TRUE(SetFileAttributesW(at(L"locked.txt").c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(CreateDirectoryW(at(L"Sub").c_str(), nullptr));
  auto listed = files_.list_folder(WideString(to_u16(folder_.path())));
  ASSERT_TRUE(listed) << listed.error();
  std::ranges::sort(*listed, {}, &FolderEntry::name);
  EXPECT_EQ(*listed, (std::vector<FolderEntry>{{u"Plain.txt", FILE_ATTRIBUTE_ARCHIVE},
                                               {u"Sub", FILE_ATTRIBUTE_DIRECTORY},
                                               {u"locked.txt", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE}}));
}

TEST_F(FileSystemAdapter, FinalPathNameIsTheLongFormOfTheWholePath) {
  ASSERT_TRUE(CreateDirectoryW(at(L"Mixed").c_str(), nullptr));
  make_file(L"Mixed\\Case.Txt");
  const auto final_path = files_.final_path_name(wide_at(L"MIXED\\case.txt"));
  ASSERT_TRUE(final_path) << final_path.error();
  EXPECT_TRUE(final_path->starts_with(u"\\\\?\\")) << to_w(*final_path);
  EXPECT_TRUE(final_path->ends_with(u"\\Mixed\\Case.Txt"));
}

}  // namespace
}  // namespace tessaro
