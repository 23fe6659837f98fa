// Closing the running client against the real calls under Wine: the Restart Manager as
// Wine offers it, and the fallback probe over the real file system, with hold-file.exe
// as the other process that holds a file open without sharing.

#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "running/close_running_program.h"
#include "running/files_in_use.h"
#include "running/running_programs.h"
#include "system/win32/file_system.h"
#include "system/win32/process.h"
#include "system/win32/restart_manager.h"

namespace tessaro {
namespace {

std::wstring wide(const NativePath& path) { return std::wstring(path.begin(), path.end()); }
NativePath native(std::wstring_view text) { return NativePath(text.begin(), text.end()); }

// Wine shows the Unix file system as drive Z:.
std::wstring hold_file_program() {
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

class NeverAsked final : public Ui {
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

TEST_F(RunningUnderWine, TheProbeNamesTheFileThatAnotherProcessHolds) {
  HeldFile holder(library_);
  ASSERT_TRUE(holder.held());
  const std::vector<NativePath> paths{program_, folder_ + u"\\gone.dll", library_};

  EXPECT_EQ(find_files_in_use(files_, paths), std::vector<std::string>{"crypto.dll"});
}

TEST_F(RunningUnderWine, TheProbeLeavesFreeFilesAsTheyWere) {
  const std::vector<NativePath> paths{program_, library_};

  EXPECT_TRUE(find_files_in_use(files_, paths).empty());
  // Opened for writing but neither truncated nor kept open: a plain delete works.
  EXPECT_TRUE(DeleteFileW(wide(program_).c_str()));
}

TEST_F(RunningUnderWine, TheRestartManagerIsThereAndReportsNothingRunning) {
  HeldFile holder(program_);
  ASSERT_TRUE(holder.held());
  const std::vector<NativePath> paths{program_, library_};

  // Wine loads its own rstrtmgr.dll from the system folder; its sessions list nobody, even
  // for a file that another process holds.
  EXPECT_EQ(query_running_programs(restart_manager_, paths), (std::expected<std::vector<std::string>, IoError>()));
}

// Wine's Restart Manager is a stub: every call succeeds and the list is always empty.
TEST_F(RunningUnderWine, TheRestartManagerCallsAsWineAnswersThem) {
  HeldFile holder(program_);
  ASSERT_TRUE(holder.held());
  std::array<char16_t, rm_session_key_units> key{};
  std::uint32_t session = 0;
  ASSERT_EQ(restart_manager_.rm_start_session(session, key), Win32Result<>());
  const std::vector<WideString> files{WideString(program_)};
  EXPECT_EQ(restart_manager_.rm_register_resources(session, files), Win32Result<>());
  std::uint32_t needed = 7;
  std::uint32_t count = 0;
  std::uint32_t reasons = 7;
  EXPECT_EQ(restart_manager_.rm_get_list(session, needed, count, {}, reasons), Win32Result<>());
  EXPECT_EQ(needed, 0u);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(reasons, 7u);  // the stub does not even write the reasons; the setup ignores them
  restart_manager_.rm_end_session(session);
}

TEST_F(RunningUnderWine, ClosingFindsNothingRunningAndAsksNothing) {
  HeldFile holder(program_);
  ASSERT_TRUE(holder.held());
  const std::vector<NativePath> paths{program_, library_};
  NeverAsked ui;

  EXPECT_EQ(run_closing_procedure({restart_manager_, files_, process_}, ui, Lang::English, paths),
            CloseOutcome{close_outcome::NothingRunning{}});
  EXPECT_EQ(ui.questions, 0);
}

}  // namespace
}  // namespace tessaro
