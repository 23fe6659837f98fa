// The texts of operating-system errors, from the real message tables.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "messages/reason_text.h"
#include "system/result.h"
#include "system/win32/process.h"
#include "text/wide_text.h"

namespace tessaro {
namespace {

// What FormatMessageW itself gives for code, trailing line breaks and blanks removed,
// or the error of the call.
Result<std::string, DWORD> system_text(DWORD flags, HMODULE module, DWORD code) {
  wchar_t buffer[2048];
  SetLastError(0);
  const DWORD length = FormatMessageW(flags | FORMAT_MESSAGE_IGNORE_INSERTS, module, code, 0, buffer, 2048, nullptr);
  if (length == 0) return std::unexpected(GetLastError());
  std::u16string units(buffer, buffer + length);
  while (!units.empty() && std::u16string_view(u" \t\r\n").find(units.back()) != std::u16string_view::npos) {
    units.pop_back();
  }
  return from_wide_lossy(units);
}

TEST(OsErrorText, AWin32CodeShowsTheSystemsTextAndTheCode) {
  win32::Win32Process process;
  const auto expected = system_text(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_ACCESS_DENIED);
  ASSERT_TRUE(expected.has_value());
  ASSERT_FALSE(expected->empty());
  EXPECT_EQ(os_error_text(process, 5), *expected + " (os error 5)");
  EXPECT_EQ(reason_text(process, InstallError{IoError::os(5)}), *expected + " (os error 5)");
}

// Wine's ntdll carries no message table, so there this shows the failure of the lookup
// (and proves that the handle and the unmarked status reach FormatMessageW intact); on
// Windows it is ntdll's text for the status.
TEST(OsErrorText, AnNtStatusIsLookedUpInNtdllWithoutItsMark) {
  win32::Win32Process process;
  const HMODULE ntdll = GetModuleHandleW(L"NTDLL.DLL");
  ASSERT_NE(ntdll, nullptr);
  // STATUS_ACCESS_VIOLATION carried in an error code: the status with bit 28 set.
  const std::uint32_t code = 0xD0000005u;
  const auto expected = system_text(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_FROM_HMODULE, ntdll, 0xC0000005u);
  // Appended piece by piece: GCC 12 takes `"..." + std::string&&` for an overlapping copy (-Wrestrict).
  std::string shown = "OS Error -805306363 (FormatMessageW() returned error ";
  if (expected) {
    shown = *expected;
  } else {
    shown += std::to_string(expected.error());
    shown += ')';
  }
  std::printf("ntdll's text for the status: %s\n", shown.c_str());
  EXPECT_EQ(os_error_text(process, code), shown + " (os error -805306363)");
}

TEST(OsErrorText, ACodeWithoutTextNamesTheErrorOfTheLookup) {
  win32::Win32Process process;
  const DWORD unknown = 0x2FFFFFFFu;  // in no table, and without the NT-status bit
  const auto lookup = system_text(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, unknown);
  ASSERT_FALSE(lookup.has_value());
  ASSERT_NE(lookup.error(), 0u);
  std::string shown = "OS Error ";
  shown += std::to_string(unknown);
  shown += " (FormatMessageW() returned error ";
  shown += std::to_string(lookup.error());
  shown += ") (os error ";
  shown += std::to_string(unknown);
  shown += ')';
  EXPECT_EQ(os_error_text(process, unknown), shown);
}

}  // namespace
}  // namespace tessaro
