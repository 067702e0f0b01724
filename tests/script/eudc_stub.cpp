// A library that stands in for GDI32 in the eudc tests: its EnableEUDC
// returns what the test set and counts its calls.
#include <windows.h>

namespace {

BOOL g_result = TRUE;
LONG g_calls = 0;
BOOL g_last_argument = -1;

}  // namespace

extern "C" {

__declspec(dllexport) BOOL WINAPI EnableEUDC(BOOL enable) {
  ++g_calls;
  g_last_argument = enable;
  return g_result;
}

// The test's side.
__declspec(dllexport) void WINAPI SetEudcResult(BOOL result) { g_result = result; }
__declspec(dllexport) LONG WINAPI EudcCalls() { return g_calls; }
__declspec(dllexport) BOOL WINAPI LastEudcArgument() { return g_last_argument; }

}  // extern "C"
