// hold-mutex.exe NAME: plays another setup that holds the single-instance lock. Creates the
// named mutex, writes "held" LF to standard output and waits until its standard input
// reaches its end; then closes the handle and ends with 0. Ends with 1 when the mutex cannot
// be created and with 2 on a wrong command line.

#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fputs("usage: hold-mutex.exe NAME\n", stderr);
    return 2;
  }
  HANDLE mutex = CreateMutexW(nullptr, FALSE, argv[1]);
  if (mutex == nullptr) {
    std::fprintf(stderr, "cannot create the mutex: error %lu\n", GetLastError());
    return 1;
  }
  std::fputs("held\n", stdout);
  std::fflush(stdout);
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  char byte = 0;
  DWORD read = 0;
  while (ReadFile(input, &byte, 1, &read, nullptr) && read != 0) {}
  CloseHandle(mutex);
  return 0;
}
