#pragma once
// What the Wine tests of closing share: two installed files in a fresh folder, the real
// adapters, and hold-file.exe as "another process" that holds a file open without sharing.

#include <windows.h>
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "file_content.h"
#include "held_file.h"
#include "system/wide_string.h"
#include "system/win32/file_system.h"
#include "system/win32/process.h"
#include "system/win32/restart_manager.h"
#include "ui/ui.h"

namespace tessaro {

inline std::wstring wide(const NativePath& path) { return std::wstring(path.begin(), path.end()); }
inline NativePath native(std::wstring_view text) { return NativePath(text.begin(), text.end()); }

// Counts the questions; answers yes.
class CountingUi final : public Ui {
 public:
  bool confirm(std::string_view) override {
    ++questions;
    return true;
  }
  void info(std::string_view) override {}
  void error(std::string_view) override {}
  int questions = 0;
};

class RunningUnderWine : public testing::Test {
 protected:
  void SetUp() override {
    std::array<wchar_t, MAX_PATH + 1> temp{};
    ASSERT_NE(GetTempPathW(static_cast<DWORD>(temp.size()), temp.data()), 0u);
    folder_ = native(std::wstring(temp.data()) + L"tessaro-running-" + std::to_wstring(GetCurrentProcessId()));
    ASSERT_TRUE(CreateDirectoryW(wide(folder_).c_str(), nullptr));
    program_ = folder_ + u"\\tessaro.exe";
    library_ = folder_ + u"\\crypto.dll";
    for (const NativePath& path : {program_, library_}) {
      HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
      ASSERT_NE(file, INVALID_HANDLE_VALUE);
      DWORD written = 0;
      const BOOL wrote = WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
      CloseHandle(file);
      ASSERT_TRUE(wrote && written == content.size());
    }
  }

  void TearDown() override {
    DeleteFileW(wide(program_).c_str());
    DeleteFileW(wide(library_).c_str());
    RemoveDirectoryW(wide(folder_).c_str());
  }

  // What each installed file holds.
  static constexpr std::string_view content = "MZ installed";

  static std::optional<std::string> content_of(const NativePath& path) { return file_content(wide(path)); }

  NativePath folder_;
  NativePath program_;
  NativePath library_;
  win32::Win32FileSystem files_;
  win32::Win32RestartManager restart_manager_;
  win32::Win32Process process_;
};

}  // namespace tessaro
