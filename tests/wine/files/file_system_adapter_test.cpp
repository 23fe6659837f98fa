// The file-system adapter against the real calls: real files in a fresh folder under the
// temporary folder, and a second process (hold-file.exe) that holds a file open without
// sharing. Besides proving the forwarding, these pin down the error codes that the setup's
// logic and the simulated volume rely on.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "held_file.h"
#include "system/win32/file_system.h"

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
  void SetUp() override {
    std::array<wchar_t, MAX_PATH + 1> temp{};
    ASSERT_NE(GetTempPathW(static_cast<DWORD>(temp.size()), temp.data()), 0u);
    folder_ = std::wstring(temp.data()) + L"tessaro-files-" + std::to_wstring(GetCurrentProcessId());
    remove_tree(folder_);
    ASSERT_TRUE(CreateDirectoryW(folder_.c_str(), nullptr));
  }
  void TearDown() override { remove_tree(folder_); }

  std::wstring at(std::wstring_view name) const { return folder_ + L"\\" + std::wstring(name); }
  WideString wide_at(std::wstring_view name) const { return WideString(to_u16(at(name))); }

  // A file with content, made with the plain calls.
  void make_file(std::wstring_view name, std::string_view content) {
    HANDLE h = CreateFileW(at(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(h, content.data(), static_cast<DWORD>(content.size()), &written, nullptr));
    CloseHandle(h);
  }

  // The content through the adapter: open, read to the end, close.
  std::optional<std::string> content(std::wstring_view name) {
    const auto file = files_.create_file(wide_at(name), file_access::generic_read, file_share::all,
                                         file_disposition::open_existing);
    if (!file) return std::nullopt;
    std::string text;
    std::array<std::byte, 3> buffer{};  // small, so that reading takes several calls
    for (;;) {
      const auto read = files_.read_file(*file, buffer);
      if (!read || *read == 0) break;
      text.append(reinterpret_cast<const char*>(buffer.data()), *read);
    }
    files_.close_file(*file);
    return text;
  }

  static void remove_tree(const std::wstring& path) {
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring child = path + L"\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          remove_tree(child);
        } else {
          SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);  // a test's read-only file goes too
          DeleteFileW(child.c_str());
        }
      } while (FindNextFileW(search, &found));
      FindClose(search);
    }
    RemoveDirectoryW(path.c_str());
  }

  win32::Win32FileSystem files_;
  std::wstring folder_;
};

TEST_F(FileSystemAdapter, WritesFlushesAndReadsAFile) {
  const auto file = files_.create_file(wide_at(L"new.bin"), file_access::generic_write, 0, file_disposition::create_new);
  ASSERT_TRUE(file) << file.error();
  EXPECT_EQ(files_.write_file(*file, bytes_of("hello ")), Win32Result<std::size_t>(6));
  EXPECT_EQ(files_.write_file(*file, bytes_of("world")), Win32Result<std::size_t>(5));
  EXPECT_TRUE(files_.flush_file_buffers(*file));
  files_.close_file(*file);
  EXPECT_EQ(content(L"new.bin"), "hello world");
}

TEST_F(FileSystemAdapter, ReadingAWriteOnlyHandleIsRefused) {
  const auto file = files_.create_file(wide_at(L"w.bin"), file_access::generic_write, 0, file_disposition::create_new);
  ASSERT_TRUE(file);
  std::array<std::byte, 4> buffer{};
  EXPECT_EQ(files_.read_file(*file, buffer), std::unexpected(Win32Code{ERROR_ACCESS_DENIED}));
  files_.close_file(*file);
}

TEST_F(FileSystemAdapter, CreateGivesTheCodesTheLogicTests) {
  make_file(L"there.txt", "x");
  EXPECT_EQ(files_.create_file(wide_at(L"THERE.TXT"), file_access::generic_write, 0, file_disposition::create_new),
            std::unexpected(Win32Code{ERROR_FILE_EXISTS}));
  EXPECT_EQ(files_.create_file(wide_at(L"no-folder\\a.txt"), file_access::generic_write, 0,
                               file_disposition::create_new),
            std::unexpected(Win32Code{ERROR_PATH_NOT_FOUND}));
  EXPECT_EQ(files_.create_file(wide_at(L"missing.txt"), file_access::generic_read, file_share::all,
                               file_disposition::open_existing),
            std::unexpected(Win32Code{ERROR_FILE_NOT_FOUND}));
}

TEST_F(FileSystemAdapter, DeletesFilesButNotFolders) {
  make_file(L"a.txt", "a");
  ASSERT_TRUE(CreateDirectoryW(at(L"d").c_str(), nullptr));
  EXPECT_TRUE(files_.delete_file(wide_at(L"A.txt")));
  EXPECT_EQ(GetFileAttributesW(at(L"a.txt").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(files_.delete_file(wide_at(L"a.txt")), std::unexpected(Win32Code{ERROR_FILE_NOT_FOUND}));
  EXPECT_EQ(files_.delete_file(wide_at(L"no-folder\\a.txt")), std::unexpected(Win32Code{ERROR_PATH_NOT_FOUND}));
  EXPECT_EQ(files_.delete_file(wide_at(L"d")), std::unexpected(Win32Code{ERROR_ACCESS_DENIED}));
}

TEST_F(FileSystemAdapter, ReplacingMoveFollowsTheWindowsRules) {
  make_file(L"a.txt", "A");
  make_file(L"b.txt", "B");
  ASSERT_TRUE(files_.move_file_replace(wide_at(L"a.txt"), wide_at(L"b.txt")));
  EXPECT_EQ(content(L"b.txt"), "A");
  EXPECT_EQ(content(L"a.txt"), std::nullopt);

  ASSERT_TRUE(CreateDirectoryW(at(L"d").c_str(), nullptr));
  EXPECT_EQ(files_.move_file_replace(wide_at(L"b.txt"), wide_at(L"d")), std::unexpected(Win32Code{ERROR_ACCESS_DENIED}));
  EXPECT_EQ(files_.move_file_replace(wide_at(L"missing.txt"), wide_at(L"c.txt")),
            std::unexpected(Win32Code{ERROR_FILE_NOT_FOUND}));

  make_file(L"d\\inner.txt", "I");
  ASSERT_TRUE(files_.move_file_replace(wide_at(L"d"), wide_at(L"e")));
  EXPECT_EQ(content(L"e\\inner.txt"), "I");

  ASSERT_TRUE(files_.move_file_replace(wide_at(L"b.txt"), wide_at(L"b.txt")));
  EXPECT_EQ(content(L"b.txt"), "A");
}

TEST_F(FileSystemAdapter, NonReplacingMoveNeverReplaces) {
  make_file(L"a.txt", "A");
  make_file(L"b.txt", "B");
  ASSERT_TRUE(CreateDirectoryW(at(L"d").c_str(), nullptr));
  EXPECT_EQ(files_.move_file(wide_at(L"a.txt"), wide_at(L"B.TXT")), std::unexpected(Win32Code{ERROR_ALREADY_EXISTS}));
  EXPECT_EQ(files_.move_file(wide_at(L"a.txt"), wide_at(L"d")), std::unexpected(Win32Code{ERROR_ALREADY_EXISTS}));
  EXPECT_EQ(files_.move_file(wide_at(L"missing.txt"), wide_at(L"c.txt")),
            std::unexpected(Win32Code{ERROR_FILE_NOT_FOUND}));
  EXPECT_EQ(content(L"a.txt"), "A");
  EXPECT_EQ(content(L"b.txt"), "B");
  ASSERT_TRUE(files_.move_file(wide_at(L"a.txt"), wide_at(L"c.txt")));
  EXPECT_EQ(content(L"c.txt"), "A");
  EXPECT_EQ(content(L"a.txt"), std::nullopt);
}

// A read-only file refuses deletion, but can itself be renamed and keeps the attribute.
// Windows also refuses a replacing rename onto it and an open for writing with
// ERROR_ACCESS_DENIED; Wine allows both (and the tests run as root, whom the Unix mode bits
// do not stop), so the simulated volume follows Windows there and these checks do not.
TEST_F(FileSystemAdapter, ReadOnlyFilesRefuseDeletionButMove) {
  // Wine adds FILE_ATTRIBUTE_ARCHIVE to every file; the setup tests single bits.
  const auto bits = [&](std::wstring_view name) {
    const auto attributes = files_.get_file_attributes(wide_at(name));
    return attributes ? *attributes & (file_attribute::read_only | file_attribute::directory) : ~0u;
  };
  make_file(L"ro.txt", "R");
  ASSERT_TRUE(files_.set_file_attributes(wide_at(L"ro.txt"), file_attribute::read_only));
  EXPECT_EQ(bits(L"RO.TXT"), file_attribute::read_only);
  EXPECT_EQ(files_.delete_file(wide_at(L"ro.txt")), std::unexpected(Win32Code{ERROR_ACCESS_DENIED}));
  ASSERT_TRUE(files_.move_file(wide_at(L"ro.txt"), wide_at(L"moved.txt")));
  EXPECT_EQ(bits(L"moved.txt"), file_attribute::read_only);
  ASSERT_TRUE(files_.move_file_replace(wide_at(L"moved.txt"), wide_at(L"again.txt")));
  EXPECT_EQ(bits(L"again.txt"), file_attribute::read_only);
  EXPECT_EQ(content(L"again.txt"), "R");

  ASSERT_TRUE(files_.set_file_attributes(wide_at(L"again.txt"), file_attribute::normal));
  EXPECT_EQ(bits(L"again.txt"), 0u);
  EXPECT_TRUE(files_.delete_file(wide_at(L"again.txt")));
}

TEST_F(FileSystemAdapter, AttributesOfFoldersAndMissingNames) {
  ASSERT_TRUE(CreateDirectoryW(at(L"d").c_str(), nullptr));
  const auto folder = files_.get_file_attributes(wide_at(L"d"));
  ASSERT_TRUE(folder);
  EXPECT_NE(*folder & file_attribute::directory, 0u);
  EXPECT_EQ(files_.get_file_attributes(wide_at(L"missing")), std::unexpected(Win32Code{ERROR_FILE_NOT_FOUND}));
  EXPECT_EQ(files_.get_file_attributes(wide_at(L"x\\y")), std::unexpected(Win32Code{ERROR_PATH_NOT_FOUND}));
  EXPECT_EQ(files_.set_file_attributes(wide_at(L"missing"), file_attribute::normal),
            std::unexpected(Win32Code{ERROR_FILE_NOT_FOUND}));
}

TEST_F(FileSystemAdapter, MetadataTellsFilesFromFolders) {
  make_file(L"a.txt", "a");
  ASSERT_TRUE(CreateDirectoryW(at(L"d").c_str(), nullptr));
  EXPECT_EQ(files_.query_metadata(wide_at(L"a.txt")), Win32Result<FileMetadata>(FileMetadata{false}));
  EXPECT_EQ(files_.query_metadata(wide_at(L"D")), Win32Result<FileMetadata>(FileMetadata{true}));
  EXPECT_EQ(files_.query_metadata(wide_at(L"missing")), std::unexpected(Win32Code{ERROR_FILE_NOT_FOUND}));
}

TEST_F(FileSystemAdapter, CreatesAndRemovesFolders) {
  EXPECT_TRUE(files_.create_directory(wide_at(L"d")));
  EXPECT_EQ(files_.create_directory(wide_at(L"d")), std::unexpected(Win32Code{ERROR_ALREADY_EXISTS}));
  EXPECT_EQ(files_.create_directory(wide_at(L"x\\y")), std::unexpected(Win32Code{ERROR_PATH_NOT_FOUND}));
  make_file(L"d\\f.txt", "f");
  EXPECT_EQ(files_.remove_directory(wide_at(L"d")), std::unexpected(Win32Code{ERROR_DIR_NOT_EMPTY}));
  EXPECT_EQ(files_.remove_directory(wide_at(L"d\\f.txt")), std::unexpected(Win32Code{ERROR_DIRECTORY}));
  ASSERT_TRUE(DeleteFileW(at(L"d\\f.txt").c_str()));
  EXPECT_TRUE(files_.remove_directory(wide_at(L"d")));
  EXPECT_EQ(GetFileAttributesW(at(L"d").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(FileSystemAdapter, ListsAFolderOnceWithTheAttributesOfEachName) {
  make_file(L"Plain.txt", "p");
  make_file(L"locked.txt", "r");
  ASSERT_TRUE(SetFileAttributesW(at(L"locked.txt").c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(CreateDirectoryW(at(L"Sub").c_str(), nullptr));
  make_file(L"Sub\\inner.txt", "i");
  auto listed = files_.list_folder(WideString(to_u16(folder_)));
  ASSERT_TRUE(listed) << listed.error();
  std::ranges::sort(*listed, {}, &FolderEntry::name);
  EXPECT_EQ(*listed, (std::vector<FolderEntry>{{u"Plain.txt", FILE_ATTRIBUTE_ARCHIVE},
                                               {u"Sub", FILE_ATTRIBUTE_DIRECTORY},
                                               {u"locked.txt", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE}}));
  EXPECT_EQ(files_.list_folder(wide_at(L"Sub")), (std::vector<FolderEntry>{{u"inner.txt", FILE_ATTRIBUTE_ARCHIVE}}));
  ASSERT_TRUE(CreateDirectoryW(at(L"empty").c_str(), nullptr));
  EXPECT_EQ(files_.list_folder(wide_at(L"empty")), std::vector<FolderEntry>{});
  EXPECT_EQ(files_.list_folder(wide_at(L"missing")), std::unexpected(Win32Code{ERROR_PATH_NOT_FOUND}));
  EXPECT_EQ(files_.list_folder(wide_at(L"missing\\deeper")), std::unexpected(Win32Code{ERROR_PATH_NOT_FOUND}));
  // A file listed as a folder fails with a code that is not "not found" (Wine 8 answers
  // ERROR_INVALID_NAME); the logic never lists a name it has not seen as a folder.
  const auto file_as_folder = files_.list_folder(wide_at(L"Plain.txt"));
  ASSERT_FALSE(file_as_folder);
  EXPECT_NE(file_as_folder.error(), Win32Code{ERROR_FILE_NOT_FOUND});
  EXPECT_NE(file_as_folder.error(), Win32Code{ERROR_PATH_NOT_FOUND});
}

TEST_F(FileSystemAdapter, FinalPathNameGivesTheStoredCase) {
  ASSERT_TRUE(CreateDirectoryW(at(L"Mixed").c_str(), nullptr));
  make_file(L"Mixed\\Case.Txt", "");
  const auto final_path = files_.final_path_name(wide_at(L"MIXED\\case.txt"));
  ASSERT_TRUE(final_path) << final_path.error();
  EXPECT_TRUE(final_path->starts_with(u"\\\\?\\")) << to_w(*final_path);
  EXPECT_TRUE(final_path->ends_with(u"\\Mixed\\Case.Txt"));
  EXPECT_EQ(files_.final_path_name(wide_at(L"missing")), std::unexpected(Win32Code{ERROR_FILE_NOT_FOUND}));
}

TEST_F(FileSystemAdapter, OwnHandlesKeepTheShareMode) {
  make_file(L"a.txt", "a");
  const auto reader = files_.create_file(wide_at(L"a.txt"), file_access::generic_read, file_share::read,
                                         file_disposition::open_existing);
  ASSERT_TRUE(reader);
  EXPECT_EQ(files_.create_file(wide_at(L"a.txt"), file_access::generic_write, file_share::all,
                               file_disposition::open_existing),
            std::unexpected(Win32Code{ERROR_SHARING_VIOLATION}));
  EXPECT_EQ(files_.delete_file(wide_at(L"a.txt")), std::unexpected(Win32Code{ERROR_SHARING_VIOLATION}));
  files_.close_file(*reader);
  EXPECT_TRUE(files_.delete_file(wide_at(L"a.txt")));
}

TEST_F(FileSystemAdapter, AFileAnotherProcessHoldsRefusesOpensRenamesAndDeletes) {
  make_file(L"held.dll", "old");
  make_file(L"other.dll", "new");
  {
    HeldFile holder(at(L"held.dll"));
    ASSERT_TRUE(holder.held());
    EXPECT_EQ(files_.create_file(wide_at(L"held.dll"), file_access::generic_read, file_share::all,
                                 file_disposition::open_existing),
              std::unexpected(Win32Code{ERROR_SHARING_VIOLATION}));
    EXPECT_EQ(files_.move_file_replace(wide_at(L"held.dll"), wide_at(L"moved.dll")),
              std::unexpected(Win32Code{ERROR_SHARING_VIOLATION}));
    EXPECT_EQ(files_.delete_file(wide_at(L"held.dll")), std::unexpected(Win32Code{ERROR_SHARING_VIOLATION}));
    EXPECT_EQ(files_.move_file_replace(wide_at(L"other.dll"), wide_at(L"held.dll")),
              std::unexpected(Win32Code{ERROR_ACCESS_DENIED}));
    // Asking for attributes is no open for data: the existence query still sees the file.
    EXPECT_EQ(files_.query_metadata(wide_at(L"held.dll")), Win32Result<FileMetadata>(FileMetadata{false}));
  }
  EXPECT_EQ(content(L"held.dll"), "old");
  EXPECT_TRUE(files_.move_file_replace(wide_at(L"other.dll"), wide_at(L"held.dll")));
  EXPECT_EQ(content(L"held.dll"), "new");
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
  make_file(L"d\\a.txt", "a");
  EXPECT_EQ(content(L"d/a.txt"), "a");
  EXPECT_EQ(content(L"d\\..\\d\\.\\a.txt"), "a");
  std::array<wchar_t, MAX_PATH + 1> current{};
  ASSERT_NE(GetCurrentDirectoryW(static_cast<DWORD>(current.size()), current.data()), 0u);
  ASSERT_TRUE(SetCurrentDirectoryW(at(L"d").c_str()));
  EXPECT_EQ(files_.query_metadata(WideString(u"a.txt")), Win32Result<FileMetadata>(FileMetadata{false}));
  EXPECT_TRUE(files_.move_file(WideString(u"a.txt"), WideString(u"b.txt")));
  ASSERT_TRUE(SetCurrentDirectoryW(current.data()));
  EXPECT_EQ(content(L"d\\b.txt"), "a");
}

}  // namespace
}  // namespace tessaro
