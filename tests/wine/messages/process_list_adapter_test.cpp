// The process list and the top-level windows through the adapter, against the real calls: a
// helper program started here is found by its program file, and a window is asked to close.
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "held_file.h"
#include "system/win32/process.h"
#include "temporary_folder.h"

namespace tessaro {
namespace {

char16_t ascii_lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

// Paths as the file system compares them (Wine's drive Z: keeps the host's letters).
bool same_file(std::u16string_view a, std::u16string_view b) {
  return std::ranges::equal(a, b, [](char16_t x, char16_t y) { return ascii_lower(x) == ascii_lower(y); });
}

TEST(ProcessListAdapter, FindsAStartedHelperByItsProgramFile) {
  TemporaryFolder folder(L"tessaro-process-list");
  const std::wstring held = folder.path() + L"\\held.txt";
  CloseHandle(CreateFileW(held.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  HeldFile helper(held);
  ASSERT_TRUE(helper.held());
  const std::wstring program = hold_file_program();
  const std::u16string expected(program.begin(), program.end());

  win32::Win32Process process;
  const auto listed = process.list_processes();
  ASSERT_TRUE(listed.has_value());
  // Other tests of the same prefix may run hold-file.exe at the same time: each of them is found
  // by its program file too, and the helper of this test is among them. Only the helper's entry,
  // started and waiting, is held to its name: another test's may be listed while it starts, or
  // end after the listing and leave its id to the next process, whose program file is asked then.
  std::vector<std::uint32_t> found;
  bool listed_self = false;
  for (const ProcessEntry& entry : *listed) {
    if (entry.process_id == GetCurrentProcessId()) listed_self = true;
    const auto image = process.process_image_path(entry.process_id);
    if (image && same_file(*image, expected)) found.push_back(entry.process_id);
    if (entry.process_id == helper.process_id()) {
      EXPECT_TRUE(same_file(entry.exe_file, u"hold-file.exe"));
    }
  }
  EXPECT_TRUE(listed_self);
  EXPECT_NE(std::ranges::find(found, helper.process_id()), found.end()) << "the helper, by its program file";
  EXPECT_EQ(process.process_image_path(0x7FFFFFF0), std::unexpected(static_cast<Win32Code>(ERROR_INVALID_PARAMETER)));
}

LRESULT CALLBACK close_on_request(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_CLOSE) {
    DestroyWindow(window);
    return 0;
  }
  return DefWindowProcW(window, message, w, l);
}

TEST(ProcessListAdapter, OnADisplayATopLevelWindowOfThisProcessIsListedAndClosesWhenAsked) {
  if (GetEnvironmentVariableW(L"TESSARO_ON_A_DISPLAY", nullptr, 0) == 0) GTEST_SKIP() << "needs a display";
  WNDCLASSW type{};
  type.lpfnWndProc = close_on_request;
  type.hInstance = GetModuleHandleW(nullptr);
  type.lpszClassName = L"TessaroProcessListProbe";
  ASSERT_NE(RegisterClassW(&type), 0);
  HWND window = CreateWindowExW(0, type.lpszClassName, L"probe", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                type.hInstance, nullptr);
  ASSERT_NE(window, nullptr);

  win32::Win32Process process;
  const auto windows = process.top_level_windows();
  ASSERT_TRUE(windows.has_value());
  const WindowHandle handle{reinterpret_cast<std::uintptr_t>(window)};
  EXPECT_NE(std::ranges::find(*windows, TopLevelWindow{handle, GetCurrentProcessId()}), windows->end());

  ASSERT_TRUE(process.post_close_message(handle).has_value());
  MSG message;
  while (IsWindow(window) && GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(process.post_close_message(handle), std::unexpected(static_cast<Win32Code>(ERROR_INVALID_WINDOW_HANDLE)));
  UnregisterClassW(type.lpszClassName, type.hInstance);
}

}  // namespace
}  // namespace tessaro
