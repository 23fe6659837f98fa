// tessaro-desktop.exe, the demo client: on every start it appends one line to
// %TEMP%\tessaro-desktop-runs.txt ("run" and each argument in square brackets), then shows
// a small window until it is asked to close (WM_CLOSE, or the end of the session).

#include <windows.h>
#include <shellapi.h>

#include <string>

namespace {

constexpr wchar_t window_class[] = L"TessaroDesktopDemo";
constexpr wchar_t runs_file_name[] = L"tessaro-desktop-runs.txt";

std::wstring run_line() {
  std::wstring line = L"run";
  int count = 0;
  LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  for (int i = 1; arguments != nullptr && i < count; ++i) line += std::wstring(L" [") + arguments[i] + L"]";
  LocalFree(arguments);
  return line + L"\n";
}

// Appends the line as UTF-8; the record is the demo's only output, so failures are dropped.
void record_run() {
  wchar_t temp[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
  if (length == 0 || length > MAX_PATH) return;
  const std::wstring path = std::wstring(temp, length) + runs_file_name;
  const std::wstring line = run_line();
  const int bytes =
      WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), utf8.data(), bytes, nullptr, nullptr);
  HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
  CloseHandle(file);
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_QUERYENDSESSION: return TRUE;
    case WM_ENDSESSION:
      if (w) DestroyWindow(window);
      return 0;
    case WM_CLOSE: DestroyWindow(window); return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      static constexpr wchar_t text[] = L"Tessaro demo client";
      TextOutW(dc, 12, 12, text, static_cast<int>(std::wstring(text).size()));
      EndPaint(window, &paint);
      return 0;
    }
    default: return DefWindowProcW(window, message, w, l);
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  record_run();
  WNDCLASSW window_type{};
  window_type.lpfnWndProc = window_procedure;
  window_type.hInstance = instance;
  window_type.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  window_type.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  window_type.lpszClassName = window_class;
  if (RegisterClassW(&window_type) == 0) return 1;
  HWND window = CreateWindowExW(0, window_class, L"Tessaro", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 320,
                                120, nullptr, nullptr, instance, nullptr);
  if (window == nullptr) return 1;
  ShowWindow(window, show);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
