/* A program Windows XP would not start: it imports GetTickCount64 (Vista)
   and its PE header asks for Windows 6.0 (see CMakeLists.txt).  The XP check
   must name both. */
#include <windows.h>

__declspec(dllimport) ULONGLONG WINAPI GetTickCount64(void);

int main(void) { return (int)(GetTickCount64() & 1); }
