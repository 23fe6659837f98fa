// The file-system adapter on real files under Wine, in a fresh folder under the temporary
// folder: what the file rules' table (tests/system) does not show, because it reads only the
// bits and the part of a path that the setup uses.

#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <ostream>
#include <span>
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
std::span<const std::byte> bytes_of(std::string_view text) { return std::as_bytes(std::span(text)); }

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

  // The content through the adapter: open, read to the end, close; none when it cannot open.
  std::optional<std::string> content(std::wstring_view name) {
    const auto file =
        files_.create_file(wide_at(name), file_access::generic_read, file_share::all, file_disposition::open_existing);
    if (!file) return std::nullopt;
    std::string text;
    std::array<std::byte, 64> buffer{};
    for (;;) {
      const auto read = files_.read_file(*file, buffer);
      if (!read || *read == 0) break;
      text.append(reinterpret_cast<const char*>(buffer.data()), *read);
    }
    files_.close_file(*file);
    return text;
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

// Far beyond MAX_PATH: every call of the adapter reaches the file, which the plain calls cannot.
TEST_F(FileSystemAdapter, EveryCallTakesPathsOfAnyLength) {
  std::wstring deep;
  std::vector<std::wstring> folders;
  for (int level = 0; level < 6; ++level) {
    deep += (level == 0 ? L"" : L"\\") + std::wstring(60, static_cast<wchar_t>(L'a' + level));
    folders.push_back(deep);
    ASSERT_TRUE(files_.create_directory(wide_at(deep))) << level;
  }
  const std::wstring file = deep + L"\\plugin.dll";
  ASSERT_GT(at(file).size(), 400u);
  EXPECT_EQ(GetFileAttributesW(at(file).c_str()), INVALID_FILE_ATTRIBUTES);

  const auto created = files_.create_file(wide_at(file), file_access::generic_write, 0, file_disposition::create_new);
  ASSERT_TRUE(created) << created.error();
  EXPECT_EQ(files_.write_file(*created, bytes_of("deep")), Win32Result<std::size_t>(4));
  EXPECT_TRUE(files_.flush_file_buffers(*created));
  files_.close_file(*created);
  EXPECT_EQ(content(file), "deep");
  EXPECT_EQ(files_.query_metadata(wide_at(file)), Win32Result<FileMetadata>(FileMetadata{false}));
  EXPECT_EQ(files_.query_metadata(wide_at(deep)), Win32Result<FileMetadata>(FileMetadata{true}));
  ASSERT_TRUE(files_.set_file_attributes(wide_at(file), file_attribute::read_only));
  const auto attributes = files_.get_file_attributes(wide_at(file));
  ASSERT_TRUE(attributes);
  EXPECT_NE(*attributes & file_attribute::read_only, 0u);
  ASSERT_TRUE(files_.set_file_attributes(wide_at(file), file_attribute::normal));
  // GetFinalPathNameByHandleW of Wine 8 answers ERROR_MORE_DATA for a path beyond MAX_PATH,
  // whatever the buffer; same_path then compares the paths as given. The object opens, though.
  const auto final_path = files_.final_path_name(wide_at(file));
  EXPECT_TRUE(final_path || final_path.error() == ERROR_MORE_DATA);

  const auto listed = files_.list_folder(wide_at(deep));
  ASSERT_TRUE(listed) << listed.error();
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].name, u"plugin.dll");

  ASSERT_TRUE(files_.move_file(wide_at(file), wide_at(file + L".tessaro-old")));
  ASSERT_TRUE(files_.move_file_replace(wide_at(file + L".tessaro-old"), wide_at(file)));
  EXPECT_TRUE(files_.delete_file(wide_at(file)));
  EXPECT_EQ(files_.delete_file(wide_at(file)), std::unexpected(Win32Code{ERROR_FILE_NOT_FOUND}));
  for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) {
    EXPECT_TRUE(files_.remove_directory(wide_at(*folder)));
  }
}

// The form without the limit takes a path only as it stands; the adapter resolves it first,
// as the plain calls do.
TEST_F(FileSystemAdapter, PathsAreResolvedAsThePlainCallsResolveThem) {
  ASSERT_TRUE(CreateDirectoryW(at(L"d").c_str(), nullptr));
  make_file(L"d\\a.txt");
  EXPECT_EQ(content(L"d/a.txt"), "");
  EXPECT_EQ(content(L"d\\..\\d\\.\\a.txt"), "");
  std::array<wchar_t, MAX_PATH + 1> current{};
  ASSERT_NE(GetCurrentDirectoryW(static_cast<DWORD>(current.size()), current.data()), 0u);
  ASSERT_TRUE(SetCurrentDirectoryW(at(L"d").c_str()));
  EXPECT_EQ(files_.query_metadata(WideString(u"a.txt")), Win32Result<FileMetadata>(FileMetadata{false}));
  EXPECT_TRUE(files_.move_file(WideString(u"a.txt"), WideString(u"b.txt")));
  ASSERT_TRUE(SetCurrentDirectoryW(current.data()));
  EXPECT_EQ(content(L"d\\b.txt"), "");
  EXPECT_EQ(content(L"d\\a.txt"), std::nullopt);
}

}  // namespace
}  // namespace tessaro
