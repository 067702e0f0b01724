// The file placement commands: move, rd, cd.
#include <windows.h>

#include <string>

#include "messages.hpp"
#include "platform/keyword.hpp"
#include "platform/move_file.hpp"
#include "platform/process_values.hpp"
#include "platform/win32.hpp"
#include "script/commands.hpp"
#include "script/grant.hpp"

namespace deziza::script {
namespace {

void Report(platform::Reporter& reporter, std::string_view text, const std::string& path) {
  std::string line(text);
  line += path;
  line += "\r\n";
  reporter.Report(line);
}

}  // namespace

// move FILE [FLAG]: FILE (relative to the current folder, as written) goes to
// the target folder + "/" + FILE.  FLAG, the third token only: -nmxp places
// nothing on the legacy platform, -nmne only replaces a file already there.
// A file that is not placed is deleted, so that nothing of the package stays
// behind in the scratch folder.
void Move(const platform::StringList& tokens, platform::StringList&, ScriptRun& run) {
  const std::string& file = tokens.GetAt(1);
  const std::string destination = run.target_folder + "/" + file;
  bool place = !run.target_folder.empty();
  if (place && tokens.GetSize() >= 3) {
    const std::string& flag = tokens.GetAt(2);
    if (platform::KeywordEquals(flag, "-nmxp")) {
      place = !platform::IsLegacyPlatform();
    } else if (platform::KeywordEquals(flag, "-nmne")) {
      place = platform::PathFileExists(destination);
    }
  }
  if (!place) {
    DeleteFileA(file.c_str());
    return;
  }
  // Across volumes the old file stays whole until the new one is complete.
  if (!platform::MoveFileReplacing(file, destination)) {
    Report(run.reporter, messages::kUpdateFailed, file);
    return;
  }
  if (GrantEveryoneAccess(destination) != 0) Report(run.reporter, messages::kGrantFailed, destination);
}

// rd FOLDER: removes the folder if it is empty; silent either way.
void Rd(const platform::StringList& tokens, platform::StringList&, ScriptRun&) {
  RemoveDirectoryA(tokens.GetAt(1).c_str());
}

// cd FOLDER: makes it the current folder ("../" for the parent); a folder
// that does not exist leaves the current folder as it was, silently.
void Cd(const platform::StringList& tokens, platform::StringList&, ScriptRun&) {
  SetCurrentDirectoryA(tokens.GetAt(1).c_str());
}

}  // namespace deziza::script
