// Placeholders until each command is built: every command does nothing.
#include "script/commands.hpp"

namespace deziza::script {

void Cd(const platform::StringList&, platform::StringList&, ScriptRun&) {}
void Move(const platform::StringList&, platform::StringList&, ScriptRun&) {}
void Rd(const platform::StringList&, platform::StringList&, ScriptRun&) {}

}  // namespace deziza::script
