// The six commands of the update script and what one run hands them.
//
// The reader (RunCommandScript) names the command of a line by its first
// token and calls the handler from kCommands; a handler reads the tokens it
// needs through the bounds-checked list (a missing one throws
// platform::InvalidArgumentError, which leaves the run), does its work and
// reports through the run's Reporter.  Handlers keep nothing between lines:
// what carries over is the target folder and the process's current folder.
#pragma once

#include <string>
#include <string_view>

#include "platform/reporter.hpp"
#include "platform/string_list.hpp"
#include "script/eudc_library.hpp"

namespace deziza::script {

// What the commands of one run share.
struct ScriptRun {
  platform::Reporter& reporter;
  CEudcLibrary& eudc;
  // Set by dir, read by move; empty at the start of the run.
  std::string& target_folder;
};

// One line: its tokens (token 1 is the keyword) and the component list that
// dir fills; both are made afresh for every line.
using CommandHandler = void (*)(const platform::StringList& tokens, platform::StringList& components,
                                ScriptRun& run);

void Cd(const platform::StringList& tokens, platform::StringList& components, ScriptRun& run);
void Dir(const platform::StringList& tokens, platform::StringList& components, ScriptRun& run);
void Move(const platform::StringList& tokens, platform::StringList& components, ScriptRun& run);
void Eudc(const platform::StringList& tokens, platform::StringList& components, ScriptRun& run);
void Rd(const platform::StringList& tokens, platform::StringList& components, ScriptRun& run);
void Exec(const platform::StringList& tokens, platform::StringList& components, ScriptRun& run);

struct CommandEntry {
  std::string_view keyword;
  CommandHandler handler;
};

// In the order the keywords are compared: cd, dir, move, eudc, rd, exec.
inline constexpr CommandEntry kCommands[] = {
    {"cd", Cd}, {"dir", Dir}, {"move", Move}, {"eudc", Eudc}, {"rd", Rd}, {"exec", Exec},
};

}  // namespace deziza::script
