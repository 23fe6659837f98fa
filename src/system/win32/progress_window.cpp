#include "system/win32/progress_window.h"

#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

#include "system/win32/wchar_buffer.h"

namespace tessaro::win32 {

struct Win32ProgressWindow::State {
  std::wstring caption;
  std::wstring line;
  std::wstring cancel_label;
  UINT show_after = 0;
  HANDLE thread = nullptr;
  HANDLE cancel_event = nullptr;  // manual reset: set once, by the first cancel

  std::atomic<HWND> window{nullptr};
  std::atomic<std::uint32_t> position{0};
  std::atomic<bool> cancel_enabled{true};
  std::atomic<bool> cancel_pressed{false};
  std::atomic<bool> on_screen{false};
  std::atomic<bool> closing{false};
  std::atomic<bool> refresh_posted{false};
  std::mutex line_mutex;
  std::optional<std::wstring> new_line;  // set by the work, taken by the window; guarded by line_mutex

  // The window's thread alone uses these.
  HWND line_control = nullptr;
  HWND bar = nullptr;
  HWND button = nullptr;
  HFONT font = nullptr;
};

namespace {

using State = Win32ProgressWindow::State;

constexpr wchar_t window_class[] = L"TessaroSetupProgress";
constexpr UINT_PTR show_timer = 1;
constexpr UINT refresh_message = WM_APP + 1;  // the work changed the position or disabled Cancel
constexpr UINT quit_message = WM_APP + 2;     // the run is over
constexpr DWORD window_style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD window_ex_style = WS_EX_CONTROLPARENT | WS_EX_APPWINDOW;

// The layout at 96 dots per inch, scaled to the window's own DPI.
constexpr int margin = 11;
constexpr int client_width = 360;
constexpr int line_height = 20;
constexpr int gap = 7;
constexpr int bar_height = 15;
constexpr int button_width = 75;
constexpr int button_height = 23;
constexpr int client_height = margin + line_height + gap + bar_height + margin + button_height + margin;

int scaled(int length, UINT dpi) { return MulDiv(length, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI); }

void post_refresh(State& state) {
  const HWND window = state.window.load();
  if (window && !state.refresh_posted.exchange(true)) PostMessageW(window, refresh_message, 0, 0);
}

// The dialog font of the system at this DPI.
HFONT message_font(UINT dpi) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (!SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi)) return nullptr;
  return CreateFontIndirectW(&metrics.lfMessageFont);
}

void place_controls(State& state, UINT dpi) {
  const HFONT font = message_font(dpi);
  const HFONT shown = font ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  for (const HWND control : {state.line_control, state.button}) {
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(shown), TRUE);
  }
  if (state.font) DeleteObject(state.font);
  state.font = font;
  const int inner = scaled(client_width - 2 * margin, dpi);
  int top = scaled(margin, dpi);
  MoveWindow(state.line_control, scaled(margin, dpi), top, inner, scaled(line_height, dpi), TRUE);
  top += scaled(line_height + gap, dpi);
  MoveWindow(state.bar, scaled(margin, dpi), top, inner, scaled(bar_height, dpi), TRUE);
  top += scaled(bar_height + margin, dpi);
  MoveWindow(state.button, scaled(client_width - margin - button_width, dpi), top, scaled(button_width, dpi),
             scaled(button_height, dpi), TRUE);
}

// The window's size at its DPI, centred in the work area of its monitor.
void centre(HWND window, UINT dpi) {
  RECT frame{0, 0, scaled(client_width, dpi), scaled(client_height, dpi)};
  AdjustWindowRectExForDpi(&frame, window_style, FALSE, window_ex_style, dpi);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT& area = monitor.rcWork;
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  SetWindowPos(window, nullptr, area.left + (area.right - area.left - width) / 2,
               area.top + (area.bottom - area.top - height) / 2, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void create_controls(HWND window, State& state) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  // One line: a name too long for it ends in an ellipsis rather than wrapping out of sight.
  constexpr DWORD line_style = WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS;
  state.line_control =
      CreateWindowExW(0, L"STATIC", state.line.c_str(), line_style, 0, 0, 0, 0, window, nullptr, instance, nullptr);
  state.bar = CreateWindowExW(0, PROGRESS_CLASSW, nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, window, nullptr, instance,
                              nullptr);
  SendMessageW(state.bar, PBM_SETRANGE32, 0, ProgressWindowApi::bar_range);
  // The default push button: IsDialogMessageW presses the focused button on Enter only when it
  // is one, and in a window that is no dialog nothing makes it one on focus.
  state.button =
      CreateWindowExW(0, L"BUTTON", state.cancel_label.c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
                      0, 0, 0, 0, window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDCANCEL)), instance, nullptr);
  const UINT dpi = GetDpiForWindow(window);
  place_controls(state, dpi);
  centre(window, dpi);
}

// Cancel, Escape and the close box, while Cancel counts; one press is all it takes.
void press_cancel(State& state) {
  if (!state.cancel_enabled || state.cancel_pressed.exchange(true)) return;
  SetEvent(state.cancel_event);
  EnableWindow(state.button, FALSE);
}

void refresh(HWND window, State& state) {
  state.refresh_posted = false;
  std::optional<std::wstring> line;
  {
    const std::lock_guard lock(state.line_mutex);
    line.swap(state.new_line);
  }
  if (line) SetWindowTextW(state.line_control, line->c_str());
  SendMessageW(state.bar, PBM_SETPOS, state.position.load(), 0);
  if (!state.cancel_enabled && IsWindowEnabled(state.button)) {
    EnableWindow(state.button, FALSE);
    EnableMenuItem(GetSystemMenu(window, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
  }
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* state = reinterpret_cast<State*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!state) return DefWindowProcW(window, message, wparam, lparam);
  switch (message) {
    case WM_CREATE: create_controls(window, *state); return 0;
    case WM_TIMER:
      if (wparam != show_timer) break;
      KillTimer(window, show_timer);
      ShowWindow(window, SW_SHOW);
      SetForegroundWindow(window);
      SetFocus(state->button);
      state->on_screen = true;
      return 0;
    case refresh_message: refresh(window, *state); return 0;
    case WM_COMMAND:
      if (LOWORD(wparam) == IDCANCEL) press_cancel(*state);
      return 0;
    case WM_CLOSE:  // never closes itself: the run decides when it ends
      press_cancel(*state);
      return 0;
    case WM_DPICHANGED: {
      place_controls(*state, HIWORD(wparam));
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case quit_message:
      // The window itself is left to the end of its thread, which destroys it without hiding
      // it first: Wine's X11 driver waits up to 2 s for a window manager to confirm each hide
      // of a window on screen, and a virtual display has none. The controls have no window of
      // their own on the display; they go now, before their module is freed.
      state->on_screen = false;
      for (const HWND control : {state->line_control, state->bar, state->button}) DestroyWindow(control);
      PostQuitMessage(0);
      return 0;
    case WM_DESTROY:
      state->on_screen = false;
      if (state->font) DeleteObject(state->font);
      state->font = nullptr;
      PostQuitMessage(0);
      return 0;
    default: break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

bool register_window_class(HINSTANCE instance) {
  WNDCLASSEXW window{};
  window.cbSize = sizeof window;
  window.lpfnWndProc = window_procedure;
  window.hInstance = instance;
  window.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));  // the setup's own icon, where it has one
  window.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  window.lpszClassName = window_class;
  return RegisterClassExW(&window) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// The common controls come from the system directory only; the application manifest makes
// them version 6, whose progress bar is themed and announced by screen readers.
HMODULE load_common_controls() {
  const HMODULE module = LoadLibraryExW(L"comctl32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!module) return nullptr;
  using InitCommonControlsExFunction = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
  const auto init = reinterpret_cast<InitCommonControlsExFunction>(
      reinterpret_cast<void*>(GetProcAddress(module, "InitCommonControlsEx")));
  const INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  if (init) init(&classes);
  return module;
}

// The window's thread: the window, its timer and its message loop, until the run closes it.
DWORD WINAPI window_thread(void* parameter) {
  State& state = *static_cast<State*>(parameter);
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  const HMODULE common_controls = load_common_controls();
  // Made on the monitor where the user started the setup, so that it has that monitor's DPI.
  POINT cursor{};
  GetCursorPos(&cursor);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromPoint(cursor, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const HWND window =
      register_window_class(instance)
          ? CreateWindowExW(window_ex_style, window_class, state.caption.c_str(), window_style, monitor.rcWork.left,
                            monitor.rcWork.top, 0, 0, nullptr, nullptr, instance, &state)
          : nullptr;
  if (window) {
    state.window = window;
    if (state.closing) {
      DestroyWindow(window);
    } else {
      PostMessageW(window, refresh_message, 0, 0);
      SetTimer(window, show_timer, state.show_after, nullptr);
    }
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      // Escape, Tab, Enter and Space as in a dialog.
      if (!IsDialogMessageW(window, &message)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
    }
  }
  if (state.font) DeleteObject(state.font);
  state.font = nullptr;
  if (common_controls) FreeLibrary(common_controls);
  return 0;
}

}  // namespace

Win32ProgressWindow::Win32ProgressWindow() = default;

Win32ProgressWindow::~Win32ProgressWindow() { close(); }

bool Win32ProgressWindow::open(const ProgressWindowTexts& texts, std::uint32_t show_after_milliseconds) {
  if (state_) return true;
  auto state = std::make_unique<State>();
  state->caption = to_wchar(texts.caption);
  state->line = to_wchar(texts.line);
  state->cancel_label = to_wchar(texts.cancel);
  state->show_after = show_after_milliseconds;
  state->cancel_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!state->cancel_event) return false;
  state->thread = CreateThread(nullptr, 0, window_thread, state.get(), 0, nullptr);
  if (!state->thread) {
    CloseHandle(state->cancel_event);
    return false;
  }
  state_ = std::move(state);
  return true;
}

void Win32ProgressWindow::set_line(const WideString& line) {
  if (!state_) return;
  {
    const std::lock_guard lock(state_->line_mutex);
    state_->new_line = to_wchar(line);
  }
  post_refresh(*state_);
}

void Win32ProgressWindow::set_position(std::uint32_t position) {
  if (!state_) return;
  state_->position = position;
  post_refresh(*state_);
}

void Win32ProgressWindow::disable_cancel() {
  if (!state_) return;
  state_->cancel_enabled = false;
  post_refresh(*state_);
}

bool Win32ProgressWindow::cancel_pressed() { return state_ && state_->cancel_pressed; }

bool Win32ProgressWindow::wait_for_cancel(std::uint32_t milliseconds) {
  if (!state_) {
    Sleep(milliseconds);
    return false;
  }
  return WaitForSingleObject(state_->cancel_event, milliseconds) == WAIT_OBJECT_0;
}

bool Win32ProgressWindow::on_screen() { return state_ && state_->on_screen; }

void Win32ProgressWindow::close() {
  if (!state_) return;
  state_->closing = true;
  if (const HWND window = state_->window.load()) PostMessageW(window, quit_message, 0, 0);
  WaitForSingleObject(state_->thread, INFINITE);
  CloseHandle(state_->thread);
  CloseHandle(state_->cancel_event);
  state_.reset();
}

void* Win32ProgressWindow::message_owner() const {
  return state_ && state_->on_screen ? state_->window.load() : nullptr;
}

}  // namespace tessaro::win32
