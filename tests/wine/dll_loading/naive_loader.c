// What the setup must not do: load a system DLL by name with the default search order,
// which looks in the program's own folder first.
//   naive-loader.exe NAME: 0 when NAME loaded
#include <windows.h>

int main(int argc, char** argv) { return argc == 2 && LoadLibraryA(argv[1]) != NULL ? 0 : 1; }
