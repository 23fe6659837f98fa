// What the setup must not do: load the Restart Manager by name with the default search
// order, which looks in the program's own folder first.
#include <windows.h>

int main(void) { return LoadLibraryW(L"rstrtmgr.dll") != NULL ? 0 : 1; }
