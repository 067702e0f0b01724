// The update script reader: runs "commands" of the current folder line by
// line (see commands.hpp for the commands).
#pragma once

#include <string>

#include "platform/file.hpp"
#include "platform/reporter.hpp"
#include "script/eudc_library.hpp"

namespace deziza::script {

// Opens "commands" in the current folder into script (text mode, share-deny-
// none) and runs every line in file order.  Returns true when the script was
// read to its end; script is then still open, for the run to close at its
// clean-up.  Returns false, after reporting, when the script cannot be
// opened: nothing ran.  A line that lacks a token its command needs throws
// platform::InvalidArgumentError; a read that fails throws
// platform::FileError.  Both leave the run at that line.
bool RunCommandScript(platform::Reporter& reporter, CEudcLibrary& eudc, std::string& target_folder,
                      platform::StdioFile& script);

}  // namespace deziza::script
