// The process adapter against the real calls: what the setup's logic relies on.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "system/win32/process.h"

namespace tessaro {
namespace {

// The system folder, where cmd.exe lives; empty when it cannot be had.
std::u16string system_folder() {
  wchar_t units[MAX_PATH];
  const UINT length = GetSystemDirectoryW(units, MAX_PATH);
  return std::u16string(units, units + (length < MAX_PATH ? length : 0));
}

// Waits for a started program, closes both its handles and gives its exit code.
DWORD exit_code_of(win32::Win32Process& process, const ProcessHandles& started) {
  const HANDLE child = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(started.process));
  DWORD exit_code = STILL_ACTIVE;
  if (WaitForSingleObject(child, 30000) == WAIT_OBJECT_0) GetExitCodeProcess(child, &exit_code);
  process.close_handle(started.thread);
  process.close_handle(started.process);
  return exit_code;
}

const WideString probe_variable(u"TESSARO_ADAPTER_PROBE");

TEST(ProcessAdapter, TheCommandLineAndTheModulePathNameThisProgram) {
  win32::Win32Process process;
  const auto arguments = process.command_line_arguments();
  ASSERT_TRUE(arguments.has_value());
  ASSERT_FALSE(arguments->empty());
  EXPECT_TRUE(arguments->front().ends_with(u"messages_wine_tests.exe"));

  const auto path = process.module_file_name();
  ASSERT_TRUE(path.has_value());
  EXPECT_EQ(path->substr(1, 2), u":\\");
  EXPECT_TRUE(path->ends_with(u"\\messages_wine_tests.exe"));
}

TEST(ProcessAdapter, AnEnvironmentVariableIsUnsetEmptyOrItsWholeValue) {
  win32::Win32Process process;
  SetEnvironmentVariableW(L"TESSARO_ADAPTER_PROBE", nullptr);
  EXPECT_EQ(process.environment_variable(probe_variable), std::nullopt);

  SetEnvironmentVariableW(L"TESSARO_ADAPTER_PROBE", L"");
  EXPECT_EQ(process.environment_variable(probe_variable), std::u16string());

  SetEnvironmentVariableW(L"TESSARO_ADAPTER_PROBE", L"C:\\Users\\J\u00F6rg\\AppData\\Local");
  EXPECT_EQ(process.environment_variable(probe_variable), u"C:\\Users\\J\u00F6rg\\AppData\\Local");

  // Longer than the first buffer the adapter tries.
  const std::wstring long_value(1000, L'x');
  SetEnvironmentVariableW(L"TESSARO_ADAPTER_PROBE", long_value.c_str());
  EXPECT_EQ(process.environment_variable(probe_variable), std::u16string(1000, u'x'));
  SetEnvironmentVariableW(L"TESSARO_ADAPTER_PROBE", nullptr);
}

TEST(ProcessAdapter, TheTemporaryFolderEndsInABackslash) {
  win32::Win32Process process;
  const auto folder = process.temp_path();
  ASSERT_TRUE(folder.has_value());
  EXPECT_TRUE(folder->ends_with(u"\\"));
  // The newer call exists on current Windows; where it does not, that is its one answer.
  const auto folder2 = process.temp_path2();
  if (!folder2) {
    EXPECT_EQ(folder2.error(), static_cast<Win32Code>(ERROR_PROC_NOT_FOUND));
  } else {
    EXPECT_TRUE(folder2->ends_with(u"\\"));
  }
}

TEST(ProcessAdapter, ASecondMutexOfTheSameNameReportsThatItExists) {
  win32::Win32Process process;
  const WideString name(u"Local\\app.tessaro.desktop.adapter-probe");
  const MutexResult first = process.create_mutex(name);
  ASSERT_TRUE(first.handle.has_value());
  EXPECT_EQ(first.last_error, 0u);
  const MutexResult second = process.create_mutex(name);
  ASSERT_TRUE(second.handle.has_value());
  EXPECT_EQ(second.last_error, static_cast<Win32Code>(ERROR_ALREADY_EXISTS));
  process.close_handle(*second.handle);
  process.close_handle(*first.handle);

  const MutexResult again = process.create_mutex(name);
  ASSERT_TRUE(again.handle.has_value());
  EXPECT_EQ(again.last_error, 0u);
  process.close_handle(*again.handle);
}

TEST(ProcessAdapter, AStartedProgramRunsInItsFolderWithItsCommandLine) {
  win32::Win32Process process;
  const std::u16string folder = system_folder();
  ASSERT_FALSE(folder.empty());
  const std::u16string cmd = folder + u"\\cmd.exe";
  const auto started =
      process.create_process(WideString(cmd), WideString(u"\"" + cmd + u"\" /c exit 7"), WideString(folder));
  ASSERT_TRUE(started.has_value()) << started.error();
  EXPECT_EQ(exit_code_of(process, *started), 7u);

  const auto missing = process.create_process(WideString(folder + u"\\no-such-program.exe"),
                                              WideString(u"\"no-such-program.exe\""), WideString(folder));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), static_cast<Win32Code>(ERROR_FILE_NOT_FOUND));
}

// The program started is the one named as the application, never the first word of the
// command line: a planted "C:\Program.exe" cannot take the place of a path with blanks.
TEST(ProcessAdapter, TheApplicationNameIsWhatStartsNotTheFirstWordOfTheCommandLine) {
  win32::Win32Process process;
  const std::u16string folder = system_folder();
  ASSERT_FALSE(folder.empty());
  const std::u16string cmd = folder + u"\\cmd.exe";
  const auto started = process.create_process(
      WideString(cmd), WideString(u"\"" + folder + u"\\no-such-program.exe\" /c exit 9"), WideString(folder));
  ASSERT_TRUE(started.has_value()) << started.error();
  EXPECT_EQ(exit_code_of(process, *started), 9u);
}

// The version comes from ntdll, which every process has loaded.
TEST(ProcessAdapter, TheWindowsVersionIsKnown) {
  win32::Win32Process process;
  const auto version = process.windows_version();
  ASSERT_TRUE(version);
  EXPECT_GE(version->major, 6u);
  EXPECT_GT(version->build, 0u);
}

TEST(ProcessAdapter, TheTickCountAdvancesWithASleep) {
  win32::Win32Process process;
  const std::uint64_t before = process.tick_count();
  process.sleep(50);
  const std::uint64_t after = process.tick_count();
  EXPECT_GE(after - before, 30u);  // a sleep lasts at least its time; the tick moves in steps of about 16 ms
}

TEST(ProcessAdapter, ThePreferredLanguagesComeAsADoubleTerminatedList) {
  win32::Win32Process process;
  std::uint32_t count = 0;
  std::uint32_t size = 0;
  ASSERT_TRUE(process.get_user_preferred_ui_languages(mui_language_name, count, std::nullopt, size));
  ASSERT_GT(count, 0u);
  ASSERT_GE(size, 3u);
  std::vector<char16_t> buffer(size);
  std::uint32_t filled = size;
  ASSERT_TRUE(process.get_user_preferred_ui_languages(mui_language_name, count, std::span<char16_t>(buffer), filled));
  EXPECT_EQ(filled, size);
  EXPECT_EQ(buffer[size - 1], u'\0');
  EXPECT_EQ(buffer[size - 2], u'\0');
  EXPECT_NE(buffer[0], u'\0');

  // A size larger than the buffer is held to the buffer: the call reports it too small.
  std::vector<char16_t> small(2);
  std::uint32_t claimed = size + 100;
  EXPECT_FALSE(process.get_user_preferred_ui_languages(mui_language_name, count, std::span<char16_t>(small), claimed));
}

// Run by ctest a second time with a German locale; the language Wine should report
// first comes in TESSARO_EXPECTED_UI_LANGUAGE.
TEST(ProcessAdapter, TheFirstPreferredLanguageFollowsTheUsersLocale) {
  win32::Win32Process process;
  const auto expected = process.environment_variable(WideString(u"TESSARO_EXPECTED_UI_LANGUAGE"));
  if (!expected) GTEST_SKIP() << "no expected language given";
  std::uint32_t count = 0;
  std::uint32_t size = 0;
  ASSERT_TRUE(process.get_user_preferred_ui_languages(mui_language_name, count, std::nullopt, size));
  std::vector<char16_t> buffer(size);
  ASSERT_TRUE(process.get_user_preferred_ui_languages(mui_language_name, count, std::span<char16_t>(buffer), size));
  EXPECT_EQ(std::u16string(buffer.data()), *expected);
}

}  // namespace
}  // namespace tessaro
