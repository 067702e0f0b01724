// The exec command: starts a program, optionally hidden and waited for.
#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "messages.hpp"
#include "platform/message_wait.hpp"
#include "platform/process_values.hpp"
#include "script/commands.hpp"
#include "script/line_model.hpp"

namespace deziza::script {
namespace {

// Starts program with the command line arguments; the installer's own
// environment and current folder, no handles inherited.
bool Launch(const std::string& program, const std::string& arguments, bool hidden, PROCESS_INFORMATION& process) {
  // An empty name would leave the system to find a program in the command
  // line; there is no program to start.
  if (program.empty()) return false;
  std::vector<char> command_line(arguments.begin(), arguments.end());
  command_line.push_back('\0');
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  if (hidden) {
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
  }
  return CreateProcessA(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr,
                        nullptr, &startup, &process) != FALSE;
}

}  // namespace

void Exec(const platform::StringList& tokens, ScriptRun& run) {
  // The arguments keep the line's spacing (empty tokens too) and the flags,
  // which the program sees as well.
  const ExecLine line = ReadExecLine(tokens);
  const std::string program = SubstituteProgramRoot(line.program, platform::ProgramRoot());
  const std::string& arguments = line.arguments;
  const bool wait = line.wait;
  const bool hidden = line.hidden;

  PROCESS_INFORMATION process{};
  const bool launched = Launch(program, arguments, hidden, process);
  std::string report(launched ? messages::kCommandStarted : messages::kCommandFailed);
  report += program;
  report += arguments;
  report += "\r\n";
  // In the panel before a wait that may be long.
  run.reporter.Report(report);
  if (!launched) return;
  if (wait) {
    run.reporter.Show();
    // For as long as the program runs; the dialog keeps answering meanwhile
    // (it starts and ends nothing while its run goes on).
    platform::WaitDispatchingMessages(process.hProcess);
  }
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
}

}  // namespace deziza::script
