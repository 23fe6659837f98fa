// write-shortcut LINK TARGET: writes the setup's shortcut through the real adapter, with the
// German description, so that a test script can inspect the file with independent tools.

#include <windows.h>
#include <shellapi.h>

#include <cstdio>

#include "registration/shortcut.h"
#include "system/win32/com.h"

int main() {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!arguments || count != 3) {
    std::fputs("usage: write-shortcut LINK TARGET\n", stderr);
    return 2;
  }
  const std::wstring link(arguments[1]);
  const std::wstring target(arguments[2]);
  LocalFree(arguments);
  tessaro::win32::Win32Com com;
  const tessaro::ShortcutContent shortcut{tessaro::NativePath(target.begin(), target.end()),
                                          "Über SSH und SFTP mit Servern verbinden", "app.tessaro.desktop"};
  const auto written = tessaro::create_shortcut(com, tessaro::NativePath(link.begin(), link.end()), shortcut);
  if (!written) {
    std::fputs("the shortcut was not written\n", stderr);
    return 1;
  }
  return 0;
}
