// The seven commands of the update script and what one run hands them.
//
// The reader (RunCommandScript) names the command of a line by its first
// token (line_model.hpp), ends the run at a line the model says stops it
// (platform::InvalidArgumentError), and calls the handler from kCommands; a
// handler carries out the model's decisions on the machine and reports
// through the run's Reporter.  Handlers keep nothing between lines:
// what carries over is the target folder and the process's current folder.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/reporter.hpp"
#include "platform/string_list.hpp"
#include "script/eudc_library.hpp"
#include "script/line_model.hpp"

namespace deziza::script {

class PlacementQueue;

// What the commands of one run share.
struct ScriptRun {
  platform::Reporter& reporter;
  CEudcLibrary& eudc;
  // Set by dir, read by move and del; empty at the start of the run.
  std::string& target_folder;
  // Where move hands its placements over (the reader's); without one, move
  // places its file in its line.
  PlacementQueue* placements = nullptr;
};

// One line's tokens (token 1 is the keyword), made afresh for every line.
// The reader calls a handler only for a line that does not stop the run
// (StopOf), so the tokens the command requires are there.
using CommandHandler = void (*)(const platform::StringList& tokens, ScriptRun& run);

void Cd(const platform::StringList& tokens, ScriptRun& run);
void Dir(const platform::StringList& tokens, ScriptRun& run);
void Move(const platform::StringList& tokens, ScriptRun& run);
void Eudc(const platform::StringList& tokens, ScriptRun& run);
void Rd(const platform::StringList& tokens, ScriptRun& run);
void Del(const platform::StringList& tokens, ScriptRun& run);
void Exec(const platform::StringList& tokens, ScriptRun& run);

// The handler of each command of line_model.hpp's table: a command without
// its case here does not build (-Werror=switch).
constexpr CommandHandler HandlerFor(Command command) {
  switch (command) {
    case Command::kCd:
      return Cd;
    case Command::kDir:
      return Dir;
    case Command::kMove:
      return Move;
    case Command::kEudc:
      return Eudc;
    case Command::kRd:
      return Rd;
    case Command::kDel:
      return Del;
    case Command::kExec:
      return Exec;
  }
  return nullptr;
}

// A handler for every command, in the table's order.
using CommandHandlers = std::array<CommandHandler, kCommandCount>;

constexpr CommandHandlers InstallerHandlers() {
  CommandHandlers handlers{};
  for (const CommandInfo& info : kCommandTable)
    handlers[static_cast<std::size_t>(info.command)] = HandlerFor(info.command);
  return handlers;
}

inline constexpr CommandHandlers kCommands = InstallerHandlers();

}  // namespace deziza::script
