// deziza-pack: builds, lists, verifies and extracts update packages, plans
// what a package's script does on a machine (plan), and writes an update's
// source folder from two releases (diff).  The subcommands are the rows of
// Subcommands() (subcommands.cpp).
#include <CLI/CLI.hpp>

#include <iostream>
#include <string>
#include <vector>

#include "deziza/version.hpp"
#include "subcommand.hpp"
#include "tools/command_line.hpp"

namespace {

std::string Footer(const std::vector<std::string_view>& paragraphs) {
  std::string footer;
  for (std::string_view paragraph : paragraphs) footer += paragraph;
  return footer += deziza::tools::kExitStatusText;
}

}  // namespace

int main(int argc, char** argv) {
  namespace tools = deziza::tools;
  CLI::App app("Builds and inspects Voriv32 update packages.", "deziza-pack");
  app.set_version_flag("--version", std::string("deziza-pack ") + DEZIZA_VERSION_TEXT);
  app.require_subcommand(1);
  app.footer(Footer(tools::HelpParagraphs()));

  std::vector<std::pair<CLI::App*, tools::SubcommandRun>> commands;
  for (const tools::Subcommand& row : tools::Subcommands()) {
    CLI::App* command = app.add_subcommand(std::string(row.name), std::string(row.help));
    command->footer(Footer(row.paragraphs));
    commands.emplace_back(command, row.declare(*command));
  }
  return tools::RunTool("deziza-pack", [&] {
    if (const auto status = tools::ParseCommandLine(app, tools::CommandLineArguments(argc, argv))) return *status;
    for (const auto& [command, run] : commands) {
      if (*command) return tools::RunCommand("deziza-pack", [&run = run] { run(std::cout); });
    }
    return tools::ExitStatus::kUsage;  // require_subcommand(1) leaves none unnamed
  });
}
