// The tools' command lines, parsed by CLI11 with the GNU conventions:
// --opt=value and --opt value, "--" ends the options, --help on every
// command exits 0, a single-valued option given twice is an error.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace deziza::tools {

// The arguments after the program name, as UTF-8 on Windows (from the UTF-16
// command line, so that no name is lost to the ANSI code page) and as given
// elsewhere.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// A path argument as the file system names it.
std::filesystem::path ArgumentPath(const std::string& argument);

// Parses `arguments` into `app`.  Returns -1 when the command is to run; else
// the exit code: 0 after --help or --version, 2 after a usage error (the
// message and a hint at --help on standard error).
int ParseCommandLine(CLI::App& app, const std::vector<std::string>& arguments);

}  // namespace deziza::tools
