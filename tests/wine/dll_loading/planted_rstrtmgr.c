// A DLL that someone left in the downloads folder under the name of the Restart Manager:
// when a process loads it, it leaves "planted-dll-loaded.txt" beside itself.
#include <windows.h>
#include <wchar.h>

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID reserved) {
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(self, path, MAX_PATH);
    wchar_t* name = wcsrchr(path, L'\\');
    if (length > 0 && length < MAX_PATH - 32 && name != NULL) {
      wcscpy(name + 1, L"planted-dll-loaded.txt");
      HANDLE marker = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
      if (marker != INVALID_HANDLE_VALUE) CloseHandle(marker);
    }
  }
  return TRUE;
}
