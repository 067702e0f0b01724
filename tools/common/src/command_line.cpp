#include "tools/command_line.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <streambuf>
#include <system_error>

#include "tools/host_text.hpp"

#ifdef _WIN32
#include <windows.h>
// after windows.h
#include <shellapi.h>
#endif

namespace deziza::tools {

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  std::vector<std::string> arguments;
#ifdef _WIN32
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide) {
    for (int i = 1; i < count; ++i) {
      const std::u8string utf8 = std::filesystem::path(wide[i]).u8string();
      arguments.emplace_back(utf8.begin(), utf8.end());
    }
    LocalFree(wide);
    return arguments;
  }
#endif
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return arguments;
}

std::filesystem::path ArgumentPath(const std::string& argument) {
#ifdef _WIN32
  return std::filesystem::path(std::u8string(argument.begin(), argument.end()));
#else
  return std::filesystem::path(argument);
#endif
}

namespace {

ExitStatus UsageError(const CLI::App& app, const std::string& message) {
  std::cerr << app.get_name() << ": " << message << "\n"
            << "Run with --help for more information.\n";
  return ExitStatus::kUsage;
}

// The number of single-character edits between two words (for "did you mean").
std::size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// "unknown option --levle (did you mean --level?)": the closest long name of
// the command's options, when one is close.
std::string UnknownOption(const CLI::App& command, const std::string& given) {
  std::string name = given.substr(0, given.find('='));
  std::string best;
  std::size_t best_distance = 3;
  for (const CLI::Option* option : command.get_options()) {
    for (const std::string& long_name : option->get_lnames()) {
      const std::size_t distance = EditDistance(name, "--" + long_name);
      if (distance < best_distance) best = "--" + long_name, best_distance = distance;
    }
  }
  std::string where = command.get_parent() ? " of " + command.get_name() : std::string();
  return "unknown option " + name + where + (best.empty() ? std::string() : " (did you mean " + best + "?)");
}

std::string CommandNames(const CLI::App& app) {
  std::string names;
  for (const CLI::App* command : app.get_subcommands({})) names += (names.empty() ? "" : ", ") + command->get_name();
  return names;
}

}  // namespace

std::optional<ExitStatus> ParseCommandLine(CLI::App& app, const std::vector<std::string>& arguments) {
  // --version anywhere, also after a command.
  for (CLI::App* command : app.get_subcommands({}))
    if (command->get_option_no_throw("--version") == nullptr) command->set_version_flag("--version", app.version());
#ifdef _WIN32
  // Windows hands a quote a backslash precedes to the program as part of
  // the argument: "C:\dir\" arrives as C:\dir" (with what follows).  No file
  // name holds a quote, so this is always that mistake.
  for (const std::string& argument : arguments) {
    if (argument.find('"') != std::string::npos)
      return UsageError(app, "argument " + DisplayName(ArgumentPath(argument)) +
                                 " holds a quote: Windows reads a backslash before a closing quote as part of "
                                 "the text (\"C:\\dir\\\" arrives as C:\\dir\"); leave out the last backslash "
                                 "or double it (\"C:\\dir\\\\\")");
  }
#endif
  // The first word that is no option names the command ("q x" is command
  // q, not x with q before it).
  if (!app.get_subcommands({}).empty()) {
    for (const std::string& argument : arguments) {
      if (argument == "--") break;
      if (argument.size() > 1 && argument[0] == '-') continue;
      const auto commands = app.get_subcommands({});
      if (std::none_of(commands.begin(), commands.end(),
                       [&argument](const CLI::App* command) { return command->get_name() == argument; }))
        return UsageError(app, "unknown command \"" + argument + "\"; the commands are " + CommandNames(app));
      break;
    }
  }
  std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& error) {
    // A first word that names no command is left over: say so, also
    // before --help (which would otherwise print the general help).
    if (app.get_subcommands().empty() && !app.get_subcommands({}).empty()) {
      for (const std::string& extra : app.remaining(false))
        if (!extra.empty() && extra[0] != '-')
          return UsageError(app, "unknown command \"" + extra + "\"; the commands are " + CommandNames(app));
    }
    if (dynamic_cast<const CLI::CallForHelp*>(&error)) {
      std::cout << app.help();
      return ExitStatus::kOk;
    }
    if (dynamic_cast<const CLI::CallForAllHelp*>(&error)) {
      std::cout << app.help("", CLI::AppFormatMode::All);
      return ExitStatus::kOk;
    }
    if (dynamic_cast<const CLI::CallForVersion*>(&error)) {
      std::cout << error.what() << "\n";
      return ExitStatus::kOk;
    }
    // A word the command did not take that looks like an option is the
    // likely cause of whatever went wrong after it.
    const CLI::App* command = &app;
    while (!command->get_subcommands().empty()) command = command->get_subcommands().front();
    const auto end_of_options = std::find(arguments.begin(), arguments.end(), "--");
    for (const std::string& extra : app.remaining(true)) {
      const bool option = extra.size() > 1 && extra[0] == '-' && extra != "--" &&
                          std::find(arguments.begin(), end_of_options, extra) != end_of_options;
      if (option) return UsageError(app, UnknownOption(*command, extra));
    }
    if (app.get_subcommands().empty() && !app.get_subcommands({}).empty())
      return UsageError(app, "no command given; the commands are " + CommandNames(app));
    return UsageError(app, error.what());
  }
  return std::nullopt;
}

ExitStatus RunCommand(std::string_view tool, const std::function<void()>& command) {
  try {
    command();
    return ExitStatus::kOk;
  } catch (const std::exception& e) {
    // A failed write to standard output ends the command where it happens.
    if (StandardOutputFailed()) throw;
    try {
      std::cout.flush();  // what was printed before the message
    } catch (const std::exception&) {
      // The command's own failure is the one to report.
    }
    std::cerr << tool << ": " << e.what() << "\n";
    return ExitStatus::kFailed;
  }
}

namespace {

// The first failed write to standard output: its errno (0 when unknown).
bool g_output_failed = false;
int g_output_error = 0;

std::string StandardOutputFailure() {
  return "standard output: " +
         (g_output_error != 0 ? std::generic_category().message(g_output_error) : std::string("write error"));
}

[[noreturn]] void ThrowStandardOutputError(int error) {
  if (!g_output_failed) g_output_failed = true, g_output_error = error;
  throw StandardOutputError(StandardOutputFailure());
}

// std::cout's buffer: C's stdout (which keeps the console's line ends on
// Windows), every call's result looked at.  With badbit among std::cout's
// exceptions, the stream passes what is thrown here on to the caller.
class CheckedStandardOutput final : public std::streambuf {
 protected:
  int_type overflow(int_type c) override {
    if (g_output_failed) ThrowStandardOutputError(g_output_error);
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    errno = 0;
    if (std::fputc(traits_type::to_char_type(c), stdout) == EOF) ThrowStandardOutputError(errno);
    return c;
  }
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    if (g_output_failed) ThrowStandardOutputError(g_output_error);
    errno = 0;
    if (std::fwrite(text, 1, static_cast<std::size_t>(count), stdout) != static_cast<std::size_t>(count))
      ThrowStandardOutputError(errno);
    return count;
  }
  int sync() override {
    errno = 0;
    // Recorded only: std::cerr flushes std::cout before each message, and a
    // message must not fail for it.  The next write or the close reports it.
    if (std::fflush(stdout) != 0 && !g_output_failed) g_output_failed = true, g_output_error = errno;
    return 0;
  }
};

// Nothing more reaches standard output through std::cout, which holds
// nothing of its own (every write went to stdout).
void DetachStandardOutput() {
  std::cout.exceptions(std::ios_base::goodbit);
  std::cout.rdbuf(nullptr);
}

// Flushes and closes standard output, reporting what failed on the way.
void CloseStandardOutput() {
  DetachStandardOutput();
  if (g_output_failed) ThrowStandardOutputError(g_output_error);
  errno = 0;
  if (std::fflush(stdout) != 0) ThrowStandardOutputError(errno);
  if (std::ferror(stdout)) ThrowStandardOutputError(0);
  errno = 0;
  if (std::fclose(stdout) != 0) ThrowStandardOutputError(errno);
}

}  // namespace

bool StandardOutputFailed() { return g_output_failed; }

int RunTool(std::string_view tool, const std::function<ExitStatus()>& body) {
  static CheckedStandardOutput checked;
  std::cout.rdbuf(&checked);
  std::cout.exceptions(std::ios_base::badbit);
  auto status = ExitStatus::kOk;
  try {
    status = body();
  } catch (const std::exception&) {
    if (!StandardOutputFailed()) throw;
    DetachStandardOutput();  // std::cerr flushes it first
    std::cerr << tool << ": " << StandardOutputFailure() << "\n";
    status = ExitStatus::kFailed;
  }
  try {
    CloseStandardOutput();
  } catch (const StandardOutputError& e) {
    if (status == ExitStatus::kOk) {
      std::cerr << tool << ": " << e.what() << "\n";
      status = ExitStatus::kFailed;
    }
  }
  return static_cast<int>(status);
}

}  // namespace deziza::tools
