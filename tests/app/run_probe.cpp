// A small program for exec lines of test and demo packages.
//
//   probe.exe ... wait STARTED RELEASE
//       creates the file STARTED, then waits until RELEASE exists (at most
//       ten minutes): a program that holds a waiting run for as long as a
//       test needs.
//   probe.exe ARGS...
//       appends its command line to probe.log in its own folder.
//
// Tokens before "wait" (the -w and -h of the exec line, which the started
// program receives with its other arguments) are ignored.
#include <windows.h>

#include <cstring>
#include <string>

int main(int argc, char** argv) {
  for (int i = 0; i + 2 < argc; ++i) {
    if (std::strcmp(argv[i], "wait") != 0) continue;
    HANDLE started = CreateFileA(argv[i + 1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (started == INVALID_HANDLE_VALUE) return 2;
    CloseHandle(started);
    for (int tick = 0; tick < 6000; ++tick) {
      if (GetFileAttributesA(argv[i + 2]) != INVALID_FILE_ATTRIBUTES) return 0;
      Sleep(100);
    }
    return 3;
  }
  char own[MAX_PATH + 1] = {};
  GetModuleFileNameA(nullptr, own, MAX_PATH);
  std::string log = own;
  log.erase(log.find_last_of("\\/") + 1);
  log += "probe.log";
  HANDLE file = CreateFileA(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  std::string line = GetCommandLineA();
  line += "\r\n";
  DWORD written = 0;
  WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(file);
  return 0;
}
