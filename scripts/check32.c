/* A 32-bit Windows console program that prints one known line: scripts/setup.sh
   builds it with the i686 compiler and runs it in the Wine template prefix to
   learn whether this machine runs the 32-bit installer. */
#include <windows.h>

int main(void) {
  static const char line[] = "deziza: 32-bit Windows programs run\r\n";
  DWORD written = 0;
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (!WriteFile(out, line, sizeof line - 1, &written, NULL)) return 1;
  return sizeof(void*) == 4 ? 0 : 2;
}
