// A stand-in installer for the carving tests: it carves (and, unless told
// otherwise, expands) its own package and writes what happened to the file
// that DEZIZA_CARVE_LOG names, one "key=value" per line.  A refusal is
// reported as the installer shows it (app::RefusalText).
#include <windows.h>

#include <cstdio>
#include <string>

#include "app/refusal_text.hpp"
#include "package/carve.hpp"
#include "package/expand.hpp"
#include "platform/errors.hpp"
#include "platform/reporter.hpp"

namespace {

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

std::string Env(const char* name) {
  char buffer[1024];
  const DWORD n = GetEnvironmentVariableA(name, buffer, sizeof buffer);
  return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string();
}

}  // namespace

int main() {
  using namespace deziza;
  platform::RecordingReporter reporter;
  package::RunFiles run;
  std::string carved = "-", expanded = "-", error;
  try {
    platform::StepResult refused = package::CarvePayload(run);
    carved = refused ? "0" : "1";
    if (!refused && Env("DEZIZA_CARVE_ONLY").empty()) {
      refused = package::ExpandArchive();
      expanded = refused ? "0" : "1";
    }
    if (refused) reporter.Report(app::RefusalText(*refused));
  } catch (const platform::Error& e) {
    error = e.Text();
  }
  char cwd[MAX_PATH + 1] = {};
  GetCurrentDirectoryA(sizeof cwd, cwd);

  FILE* log = std::fopen(Env("DEZIZA_CARVE_LOG").c_str(), "wb");
  if (!log) return 3;
  std::fprintf(log, "carved=%s\nexpanded=%s\n", carved.c_str(), expanded.c_str());
  std::fprintf(log, "start_folder=%s\nlibrary_path=%s\nlibrary_written=%d\n", run.start_folder.c_str(),
               run.library_path.c_str(), run.library_written ? 1 : 0);
  std::fprintf(log, "temporary_folder=%s\nown_path=%s\ncwd=%s\n", run.temporary_folder.c_str(), run.own_path.c_str(),
               cwd);
  std::fprintf(log, "report=%s\nrefreshed=%s\nerror=%s\n", Hex(reporter.Text()).c_str(),
               Hex(reporter.Refreshed()).c_str(), Hex(error).c_str());
  std::fclose(log);
  return 0;
}
