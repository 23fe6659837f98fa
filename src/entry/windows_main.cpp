// The Windows entry point of tessaro-setup.exe and uninstall.exe: builds the real
// system from the adapter and hands over to the portable entry.

#include <windows.h>

#include <cstddef>
#include <span>

#include "entry/run_entry.h"
#include "system/win32/com.h"
#include "system/win32/dialogs.h"
#include "system/win32/file_system.h"
#include "system/win32/process.h"
#include "system/win32/progress_window.h"
#include "system/win32/registry.h"
#include "system/win32/restart_manager.h"
#include "system/win32/shell.h"
#ifdef TESSARO_EMBEDDED_PAYLOAD
#include "system/win32/payload_resource.h"
#endif

namespace {

std::span<const std::byte> payload_range() {
#ifdef TESSARO_EMBEDDED_PAYLOAD
  return tessaro::win32::embedded_payload();
#else
  return {};
#endif
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // The program starts from a downloads folder: no DLL may come from there, so every
  // later load searches only the system directory.
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);

  tessaro::win32::Win32FileSystem files;
  tessaro::win32::Win32Registry registry;
  tessaro::win32::Win32Shell shell;
  tessaro::win32::Win32Com com;
  tessaro::win32::Win32RestartManager restart_manager;
  tessaro::win32::Win32Process process;
  tessaro::win32::Win32ProgressWindow progress_window;
  tessaro::win32::Win32Dialogs dialogs{&progress_window};
  tessaro::WindowsApi system{files, registry, shell, com, restart_manager, process, dialogs, progress_window};
  return static_cast<int>(tessaro::run_entry(system, payload_range()));
}
