// What makes a deziza-pack subcommand: one row of the table in
// subcommands.cpp.  main() adds every row to the command line, shows its
// help texts, and runs the function of the row the user named.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <string_view>
#include <vector>

namespace CLI {
class App;
}

namespace deziza::tools {

// The function of a subcommand, bound to the values its options were given.
using SubcommandRun = std::function<void(std::ostream& out)>;

struct Subcommand {
  std::string_view name;
  std::string_view help;                     // one line, in the list of subcommands
  std::vector<std::string_view> paragraphs;  // the paragraphs of its --help, in order (the exit status follows)
  // Declares the options on the subcommand's own CLI::App and returns the
  // function that runs with their values.
  std::function<SubcommandRun(CLI::App& command)> declare;
};

// A row from its parts: `options` declares the options into a Values of the
// row's own, `function` runs the subcommand with them (writing to out;
// a failure is thrown as ToolError).
template <typename Values>
Subcommand MakeSubcommand(std::string_view name, std::string_view help, std::vector<std::string_view> paragraphs,
                          void (*options)(CLI::App& command, Values& values),
                          void (*function)(const Values& values, std::ostream& out)) {
  return {name, help, std::move(paragraphs), [options, function](CLI::App& command) -> SubcommandRun {
            auto values = std::make_shared<Values>();
            options(command, *values);
            return [values, function](std::ostream& out) { function(*values, out); };
          }};
}

// The subcommands, in the order the help lists them.
const std::vector<Subcommand>& Subcommands();

// Every help paragraph, in the order the general help shows them, and the
// line that ends every help.
const std::vector<std::string_view>& HelpParagraphs();
extern const std::string_view kExitStatusText;

}  // namespace deziza::tools
