// Windows XP has no GetTickCount64, yet the C++ runtime's thread support
// (winpthreads, linked statically) imports it, and a program that imports a
// missing function does not start at all.  This file supplies the import
// pointer the runtime uses, so the programs import no such function: it takes
// the system's GetTickCount64 where there is one and GetTickCount (which wraps
// after 49.7 days; the runtime uses it for timeouts only) on XP.
#include <windows.h>

namespace {

using TickCountFunction = ULONGLONG(WINAPI*)();

ULONGLONG WINAPI TickCount64() {
  static TickCountFunction system_function = nullptr;
  static bool looked_up = false;  // a race only repeats the same lookup
  if (!looked_up) {
    system_function = reinterpret_cast<TickCountFunction>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetTickCount64")));
    looked_up = true;
  }
  return system_function ? system_function() : GetTickCount();
}

}  // namespace

#ifdef _WIN64
extern "C" TickCountFunction deziza_imp_GetTickCount64 asm("__imp_GetTickCount64");
TickCountFunction deziza_imp_GetTickCount64 = TickCount64;
#else
extern "C" TickCountFunction deziza_imp_GetTickCount64 asm("__imp__GetTickCount64@0");
TickCountFunction deziza_imp_GetTickCount64 = TickCount64;
#endif
