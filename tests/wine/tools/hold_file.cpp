// hold-file.exe PATH [MARKER]
//
// Plays "another process" that has a file open: opens PATH (which must exist) for reading
// and writing with share mode 0, so that every other open, rename or delete of it fails
// with ERROR_SHARING_VIOLATION (a rename onto it fails with ERROR_ACCESS_DENIED). Once the
// file is open it writes the five bytes "held" LF to standard output and waits:
//   - without MARKER, until its standard input reaches its end (the caller closes its end
//     of the pipe);
//   - with MARKER, until a file or folder of that path exists.
// Then it closes the file and ends with 0. When PATH cannot be opened it writes
// "cannot open PATH: error N" to standard error and ends with 1; a wrong command line ends
// with 2.
//
// In CMake the program is the target hold_file; a test gets its path with
// $<TARGET_FILE:hold_file>, which Wine reaches as "Z:" followed by that path with
// backslashes.

#include <windows.h>

#include <cstdio>

namespace {

void wait_for_end_of_input() {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  char byte = 0;
  DWORD read = 0;
  while (ReadFile(input, &byte, 1, &read, nullptr) && read != 0) {}
}

void wait_for_marker(const wchar_t* marker) {
  while (GetFileAttributesW(marker) == INVALID_FILE_ATTRIBUTES) Sleep(20);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2 && argc != 3) {
    std::fputs("usage: hold-file.exe PATH [MARKER]\n", stderr);
    return 2;
  }
  HANDLE file =
      CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "cannot open %ls: error %lu\n", argv[1], GetLastError());
    return 1;
  }
  // Written as bytes, not through the C runtime's text mode, which would add a CR.
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "held\n", 5, &written, nullptr);
  if (argc == 3) {
    wait_for_marker(argv[2]);
  } else {
    wait_for_end_of_input();
  }
  CloseHandle(file);
  return 0;
}
