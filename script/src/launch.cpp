// The exec command: starts a program, optionally hidden and waited for.
#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "messages.hpp"
#include "platform/keyword.hpp"
#include "platform/process_values.hpp"
#include "script/commands.hpp"

namespace deziza::script {
namespace {

constexpr std::string_view kProgramRootVariable = "%voriv32";

// Every occurrence of the variable, left to right, case-sensitive.
std::string SubstituteProgramRoot(const std::string& token) {
  std::string out;
  std::size_t from = 0;
  for (std::size_t at; (at = token.find(kProgramRootVariable, from)) != std::string::npos;
       from = at + kProgramRootVariable.size()) {
    out.append(token, from, at - from);
    out += platform::ProgramRoot();
  }
  out.append(token, from, std::string::npos);
  return out;
}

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

void Exec(const platform::StringList& tokens, platform::StringList&, ScriptRun& run) {
  std::string program;
  if (tokens.GetSize() > 1) program = SubstituteProgramRoot(tokens.GetAt(1));

  // The arguments keep the line's spacing (empty tokens too) and the flags,
  // which the program sees as well.
  std::string arguments;
  bool wait = false;
  bool hidden = false;
  for (std::size_t i = 2; i < tokens.GetSize(); ++i) {
    const std::string& token = tokens.GetAt(i);
    if (platform::KeywordEquals(token, "-w")) {
      wait = true;
    } else if (platform::KeywordEquals(token, "-h")) {
      hidden = true;
    }
    arguments += ' ';
    arguments += token;
  }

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
    WaitForSingleObject(process.hProcess, INFINITE);
  }
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
}

}  // namespace deziza::script
