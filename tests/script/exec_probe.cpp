// Started by the exec tests: writes down how it was started, one item a
// line, to the file that DEZIZA_PROBE_OUT names:
//   command line (GetCommandLineA), "flags show" (STARTUPINFO dwFlags and
//   wShowWindow), PATH, current folder.
// When DEZIZA_PROBE_EVENT names an event, it waits for that event first, so
// that the test decides when it ends.  The file is written to a temporary
// name and renamed, so that it appears whole.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string Variable(const char* name) {
  char value[32768];
  DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
  return n > 0 && n < sizeof value ? std::string(value, n) : std::string();
}

}  // namespace

int main() {
  const std::string event_name = Variable("DEZIZA_PROBE_EVENT");
  if (!event_name.empty()) {
    HANDLE event = OpenEventA(SYNCHRONIZE, FALSE, event_name.c_str());
    if (event == nullptr) return 2;
    WaitForSingleObject(event, INFINITE);
    CloseHandle(event);
  }
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  GetStartupInfoA(&startup);
  char current[MAX_PATH + 1] = {};
  GetCurrentDirectoryA(sizeof current, current);

  const std::string out = Variable("DEZIZA_PROBE_OUT");
  const std::string partial = out + ".part";
  FILE* file = std::fopen(partial.c_str(), "wb");
  if (file == nullptr) return 3;
  std::fprintf(file, "%s\n%lu %u\n%s\n%s\n", GetCommandLineA(), static_cast<unsigned long>(startup.dwFlags),
               static_cast<unsigned>(startup.wShowWindow), Variable("PATH").c_str(), current);
  std::fclose(file);
  return MoveFileExA(partial.c_str(), out.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 4;
}
