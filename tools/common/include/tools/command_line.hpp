// The tools' command lines, parsed by CLI11 with the GNU conventions:
// --opt=value and --opt value, "--" ends the options, --help on every
// command exits 0, a single-valued option given twice is an error.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace CLI {
class App;
}

namespace deziza::tools {

// How a tool's process ends.
enum class ExitStatus : int {
  kOk = 0,
  kFailed = 1,         // a bad package, bad input or a failed write (a ToolError, or any exception)
  kUsage = 2,          // the command line is wrong
  kInterrupted = 130,  // Ctrl-C or a termination signal, as a shell reports it
};

// The arguments after the program name, as UTF-8 on Windows (from the UTF-16
// command line, so that no name is lost to the ANSI code page) and as given
// elsewhere.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// A path argument as the file system names it.
std::filesystem::path ArgumentPath(const std::string& argument);

// Parses `arguments` into `app`.  Returns nothing when the command is to run;
// else how the tool ends: kOk after --help or --version, kUsage after a usage
// error (the message and a hint at --help on standard error).
std::optional<ExitStatus> ParseCommandLine(CLI::App& app, const std::vector<std::string>& arguments);

// Runs a command that reports a failure by throwing: kOk when it returns;
// kFailed when it throws, after standard output is flushed and the message
// printed on standard error after the tool's name ("deziza-pack: cannot open
// src/a.txt: Permission denied").  A failed write to standard output is
// passed on to RunTool.
ExitStatus RunCommand(std::string_view tool, const std::function<void()>& command);

// A failed write to standard output ("standard output: No space left on
// device").  Not a ToolError: nothing that turns a member's fault into a
// report of its own may take it for one.
class StandardOutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Whether a write to standard output has failed (a flush only records it;
// the next write throws StandardOutputError): what then reaches a catch is
// that failure, left for RunTool to report.
bool StandardOutputFailed();

// A tool's main: `body` (parsing and the command) runs with every write to
// std::cout checked, throwing StandardOutputError when one fails; then
// standard output is flushed and closed.  A failure to write it ends the
// tool with kFailed after "TOOL: standard output: REASON" on standard error,
// unless `body` failed already (it said why).
int RunTool(std::string_view tool, const std::function<ExitStatus()>& body);

}  // namespace deziza::tools
