// The update script reader: runs "commands" of the current folder line by
// line (see commands.hpp for the commands, tokens.hpp for the line model).
#pragma once

#include <string>

#include "platform/file.hpp"
#include "platform/refusal.hpp"
#include "platform/reporter.hpp"
#include "script/commands.hpp"
#include "script/eudc_library.hpp"

namespace deziza::script {

// Opens "commands" in the current folder into script (text mode, share-deny-
// none) and runs every line in file order: the line is split at single
// spaces, its first token names the command (kCommandTable, compared in the
// order cd, dir, move, eudc, rd, exec; any other token does nothing).  The
// target folder and the process's current folder carry over from line to
// line.  Passes when the script was read to its end; script is then still
// open, for the run to close at its clean-up.  Refuses (kScriptNotOpened,
// naming "commands") when the script cannot be opened: nothing ran.  A line that lacks a token its
// command needs (an empty line lacks the keyword) throws
// platform::InvalidArgumentError; a read that fails throws
// platform::FileError.  Both leave the run at that line.
[[nodiscard]] platform::StepResult RunCommandScript(platform::Reporter& reporter, CEudcLibrary& eudc,
                                                    std::string& target_folder, platform::StdioFile& script);

// The same with other handlers (tests).
[[nodiscard]] platform::StepResult RunCommandScript(platform::Reporter& reporter, CEudcLibrary& eudc,
                                                    std::string& target_folder, platform::StdioFile& script,
                                                    const CommandHandlers& handlers);

}  // namespace deziza::script
