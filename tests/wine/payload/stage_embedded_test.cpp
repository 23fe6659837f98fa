#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "compress_entry.h"
#include "file_content.h"
#include "payload/payload.h"
#include "payload/stage_payload.h"
#include "system/win32/file_system.h"
#include "system/win32/payload_resource.h"

namespace tessaro {
namespace {

// A fresh folder under the temporary folder, removed with what is left in it.
class StagingFolder : public testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH + 1];
    ASSERT_GT(GetTempPathW(MAX_PATH + 1, temp), 0u);
    folder_ = std::wstring(temp) + L"tessaro-stage-" + std::to_wstring(GetCurrentProcessId());
    ASSERT_TRUE(CreateDirectoryW(folder_.c_str(), nullptr));
  }
  void TearDown() override {
    for (const char* name : {"tessaro-desktop.exe", "THIRD-PARTY-NOTICES.txt", "uninstall.exe"}) {
      DeleteFileW(path_of(std::string(name) + ".tessaro-new").c_str());
    }
    RemoveDirectoryW(folder_.c_str());
  }

  std::wstring path_of(const std::string& name) const { return folder_ + L"\\" + std::wstring(name.begin(), name.end()); }
  NativePath native_folder() const { return NativePath(folder_.begin(), folder_.end()); }

  std::optional<std::string> content_of(const std::string& name) const { return file_content(path_of(name)); }

  std::wstring folder_;
  win32::Win32FileSystem files_;
};

TEST_F(StagingFolder, StagesTheEmbeddedPayloadOnTheRealFileSystem) {
  const auto payload = parse_payload(win32::embedded_payload());
  ASSERT_TRUE(payload.has_value());
  // A leftover of an earlier run is replaced.
  HANDLE leftover = CreateFileW(path_of("uninstall.exe.tessaro-new").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(leftover, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(leftover, "a longer leftover of an earlier run", 35, &written, nullptr);
  CloseHandle(leftover);

  const auto total = stage_payload(files_, system_threads(), native_folder(), *payload);
  ASSERT_TRUE(total.has_value());
  EXPECT_EQ(*total, 32u + 43u + 29u);
  EXPECT_EQ(content_of("tessaro-desktop.exe.tessaro-new"), "stand-in for the client program\n");
  EXPECT_EQ(content_of("THIRD-PARTY-NOTICES.txt.tessaro-new"), "Notices of the components\n\nzlib\nGoogleTest\n");
  EXPECT_EQ(content_of("uninstall.exe.tessaro-new"), "stand-in for the uninstaller\n");
}

TEST_F(StagingFolder, AStagingNameHeldByAnotherProgramFailsAndTheOthersAreRemoved) {
  const auto payload = parse_payload(win32::embedded_payload());
  ASSERT_TRUE(payload.has_value());
  // Held open without any sharing: it can be neither deleted nor created anew.
  HANDLE held = CreateFileW(path_of("THIRD-PARTY-NOTICES.txt.tessaro-new").c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                            nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);

  const auto total = stage_payload(files_, system_threads(), native_folder(), *payload);
  CloseHandle(held);
  ASSERT_FALSE(total.has_value());
  EXPECT_EQ(total.error(), InstallError(IoError::os(ERROR_SHARING_VIOLATION)));
  EXPECT_EQ(content_of("tessaro-desktop.exe.tessaro-new"), std::nullopt);
  EXPECT_EQ(content_of("uninstall.exe.tessaro-new"), std::nullopt);
  EXPECT_EQ(content_of("THIRD-PARTY-NOTICES.txt.tessaro-new"), "");  // the other program's file stays
}

// Threads of the real runtime: a segmented program inflates on several of them and this thread
// writes it through the real file system.
TEST_F(StagingFolder, StagesASegmentedEntryByteForByte) {
  std::string content;
  for (int i = 0; content.size() < 3 * 1024 * 1024; ++i) content += "line " + std::to_string(i * 7919 % 100'003) + "\n";
  const auto stored = pack::compress_segmented(std::as_bytes(std::span(content)), 256 * 1024);
  ASSERT_TRUE(stored.has_value());
  const std::string uninstaller = "stand-in for the uninstaller\n";
  const auto uninstaller_stored = pack::compress_entry(std::as_bytes(std::span(uninstaller)));
  Payload payload;
  payload.entries.push_back({"tessaro-desktop.exe", *stored, stored->size(), content.size(), EntryRole::Program});
  payload.entries.push_back(
      {"uninstall.exe", *uninstaller_stored, uninstaller_stored->size(), uninstaller.size(), EntryRole::Uninstaller});

  const auto total = stage_payload(files_, system_threads(), native_folder(), payload);
  ASSERT_TRUE(total.has_value());
  EXPECT_EQ(*total, content.size() + uninstaller.size());
  EXPECT_TRUE(content_of("tessaro-desktop.exe.tessaro-new") == content);
  EXPECT_EQ(content_of("uninstall.exe.tessaro-new"), uninstaller);
}

}  // namespace
}  // namespace tessaro
