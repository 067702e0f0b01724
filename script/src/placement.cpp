// The file placement commands: move, del, rd, cd.
#include <windows.h>

#include <string>

#include "messages.hpp"
#include "platform/move_file.hpp"
#include "platform/process_values.hpp"
#include "platform/win32.hpp"
#include "script/commands.hpp"
#include "script/grant.hpp"
#include "script/line_model.hpp"
#include "script/placement_queue.hpp"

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
// the target folder + "/" + FILE, or is deleted, as DecideMove says.
void Move(const platform::StringList& tokens, ScriptRun& run) {
  const std::string& file = tokens.GetAt(1);
  const std::string destination = run.target_folder + "/" + file;
  const MoveDecision decision =
      DecideMove(!run.target_folder.empty(), ReadMoveFlag(tokens), platform::IsLegacyPlatform());
  // What is looked at and deleted below is no longer touched by a placement
  // of an earlier line.
  if (run.placements != nullptr) run.placements->Clear(file, destination);
  // The destination is looked at only when it decides.
  if (!PlacesFile(decision, decision == MoveDecision::kReplaceOnly && platform::PathFileExists(destination))) {
    DeleteFileA(file.c_str());
    return;
  }
  if (run.placements != nullptr) {
    run.placements->Place(file, destination);
  } else {
    ReportPlacement(run.reporter, file, destination, PlaceFile(file, destination, nullptr));
  }
}

PlacementOutcome PlaceFile(const std::string& file, const std::string& destination, GrantMemo* memo) {
  PlacementOutcome outcome;
  // Across volumes the old file stays whole until the new one is complete.
  outcome.moved = platform::MoveFileReplacing(file, destination);
  if (outcome.moved)
    outcome.grant = memo != nullptr ? GrantEveryoneAccess(destination, *memo) : GrantEveryoneAccess(destination);
  return outcome;
}

void ReportPlacement(platform::Reporter& reporter, const std::string& file, const std::string& destination,
                     const PlacementOutcome& outcome) {
  if (!outcome.moved) {
    Report(reporter, messages::kUpdateFailed, file);
  } else if (outcome.grant != kGrantWritten) {
    Report(reporter, messages::kGrantFailed, destination);
  }
}

// del NAME: removes the file target folder + "/" + NAME.  Nothing without a
// target folder, nothing for a file that is not there; a NAME that could
// reach outside the target folder (RefusesDelName), a folder, or a file
// Windows will not delete (in use, access denied, read-only) is reported as
// failed and stays.
void Del(const platform::StringList& tokens, ScriptRun& run) {
  if (run.target_folder.empty()) return;
  const std::string& name = tokens.GetAt(1);
  if (RefusesDelName(name)) {
    Report(run.reporter, messages::kDeleteFailed, name);
    return;
  }
  const std::string path = run.target_folder + "/" + name;
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return;
  } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && DeleteFileA(path.c_str())) {
    return;
  }
  Report(run.reporter, messages::kDeleteFailed, name);
}

// rd FOLDER: removes the folder if it is empty; silent either way.
void Rd(const platform::StringList& tokens, ScriptRun&) { RemoveDirectoryA(tokens.GetAt(1).c_str()); }

// cd FOLDER: makes it the current folder ("../" for the parent); a folder
// that does not exist leaves the current folder as it was, silently.
void Cd(const platform::StringList& tokens, ScriptRun&) { SetCurrentDirectoryA(tokens.GetAt(1).c_str()); }

}  // namespace deziza::script
