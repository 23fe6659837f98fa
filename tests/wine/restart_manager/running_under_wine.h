#pragma once
// What the Wine tests of closing share: two installed files in a fresh folder, the real
// adapters, and hold-file.exe as "another process" that holds a file open without sharing.

#include <windows.h>

#include <array>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "messages/ui.h"
#include "system/wide_string.h"
#include "system/win32/file_system.h"
#include "system/win32/process.h"
#include "system/win32/restart_manager.h"

namespace tessaro {

inline std::wstring wide(const NativePath& path) { return std::wstring(path.begin(), path.end()); }
inline NativePath native(std::wstring_view text) { return NativePath(text.begin(), text.end()); }

// Wine shows the Unix file system as drive Z:.
inline std::wstring hold_file_program() {
  std::wstring path = L"Z:";
  for (const char c : std::string_view(TESSARO_HOLD_FILE_UNIX_PATH)) path.push_back(c == '/' ? L'\\' : c);
  return path;
}

// hold-file.exe holding one file until this object goes: it lets go when its standard
// input reaches its end.
class HeldFile {
 public:
  explicit HeldFile(const NativePath& path) {
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    HANDLE child_input = nullptr;
    HANDLE child_output = nullptr;
    if (!CreatePipe(&child_input, &input_, &inherit, 0) || !CreatePipe(&output_, &child_output, &inherit, 0)) return;
    SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = child_input;
    startup.hStdOutput = child_output;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    const std::wstring program = hold_file_program();
    std::wstring command = L"\"" + program + L"\" \"" + wide(path) + L"\"";
    const BOOL started = CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                        &startup, &process_);
    CloseHandle(child_input);
    CloseHandle(child_output);
    if (!started) return;
    std::array<char, 5> said{};
    DWORD read = 0;
    held_ = ReadFile(output_, said.data(), static_cast<DWORD>(said.size()), &read, nullptr) && read == 5 &&
            std::string_view(said.data(), 5) == "held\n";
  }
  ~HeldFile() {
    CloseHandle(input_);
    if (process_.hProcess != nullptr) {
      WaitForSingleObject(process_.hProcess, 10'000);
      CloseHandle(process_.hProcess);
      CloseHandle(process_.hThread);
    }
    CloseHandle(output_);
  }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  bool held() const { return held_; }

 private:
  HANDLE input_ = nullptr;
  HANDLE output_ = nullptr;
  PROCESS_INFORMATION process_{};
  bool held_ = false;
};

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
      CloseHandle(file);
    }
  }

  void TearDown() override {
    DeleteFileW(wide(program_).c_str());
    DeleteFileW(wide(library_).c_str());
    RemoveDirectoryW(wide(folder_).c_str());
  }

  NativePath folder_;
  NativePath program_;
  NativePath library_;
  win32::Win32FileSystem files_;
  win32::Win32RestartManager restart_manager_;
  win32::Win32Process process_;
};

}  // namespace tessaro
