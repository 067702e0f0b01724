// A dry run of the update script over the archive's tree on one platform
// class (platform-free): for every line, what the installer does there, read
// through the line model (line_model.hpp, dir_variables.hpp) and the folder
// walk (folder_walk.hpp).  Where the run stops, the current folder and
// whether it is inside the archive, the target folder (each folder it may be,
// with a named placeholder for what only the machine knows), each move's
// outcome (OutcomeOf), what rd leaves, what del removes, the exec program and command line, and
// for each fact what on the machine it hangs on.  Within the archive every
// fact is certain; a fact that hangs on a file or folder outside the package
// says so.
//
// deziza-pack's script check judges these facts and its plan prints them;
// neither follows the run itself.  A new command: its case in DryRun::Line
// (dry_run.cpp) and its facts here.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/string_list.hpp"
#include "script/dir_variables.hpp"
#include "script/folder_walk.hpp"
#include "script/line_model.hpp"

namespace deziza::script {

// Folders that only the machine knows, as the dry run names them.
inline constexpr std::string_view kScreenFontPlaceholder = "<screen font folder>";
inline constexpr std::string_view kMasterPlaceholder = "<master folder>";
// A folder the dry run names by a placeholder.
bool IsPlaceholder(std::string_view folder);

// What a fact hangs on outside the package; none of them: the fact is certain.
struct HangsOn {
  bool optional_drive = false;  // which of E: and D: holds the folder (dir %ziviruze, ...)
  bool screen_font = false;     // the screen font registered under HKCU EUDC\932
  bool master_folder = false;   // the master folder named by r-config.sys
  bool outside = false;         // what a folder outside the archive holds
  bool destination = false;     // what is at the destination already (-nmne, a folder not made by this run)
  bool Certain() const { return !(optional_drive || screen_font || master_folder || outside || destination); }
  HangsOn& operator|=(const HangsOn& other);
};

// Where the run stands: the walk's place of the current folder.
struct Position {
  FolderWalk::Where where = FolderWalk::Where::kArchive;
  std::string key;           // kArchive: folded path from the archive's root
  std::string archive_path;  // kArchive: the archive's spelling ("" the scratch folder)
  std::string path;          // for people: "%TEMP%/Duverev/voriv32", "C:/x" outside (CP932)
  bool InScratchFolder() const { return where == FolderWalk::Where::kArchive && key.empty(); }
};

// The target folder as one line leaves it.
struct TargetFolder {
  bool set = false;  // a dir line has been read
  // Each folder it may be, in CP932, the most likely first; "" none (the
  // moves delete their files), a placeholder for a folder found on the machine
  // plus the pieces appended to it.
  std::vector<std::string> folders;
  bool may_be_none = false;  // on neither drive: no target folder (an optional part)
  bool relative = false;     // no variable and no drive: the process's current folder decides
  bool past_limit = false;   // a folder past kMaxPath, said at the dir line
  HangsOn hangs;
};

struct CdFacts {
  FolderWalk::CdResult result = FolderWalk::CdResult::kEntered;
};

struct DirFacts {
  DirExpression expression;
  bool create = true;                // no third token: created when missing
  bool past_limit = false;           // one of the folders is past kMaxPath (absolute folders only)
  std::size_t length = 0;            // the longest such folder's characters
  bool no_variable_percent = false;  // starts with "%" but names no variable
};

struct MoveFacts {
  std::string name;
  MoveFlag flag = MoveFlag::kNone;
  MoveDecision decision = MoveDecision::kDelete;
  FolderWalk::Place source;
  FolderWalk::Entry entry;  // what the archive held there before the line
  // The file is there: false for a name the archive has no file for here
  // (then entry.moved_at says whether a line took it away); true outside
  // the archive, where only the machine knows (hangs.outside).
  bool present = false;
  std::vector<std::string> destinations;  // target + "/" + name for each folder that is not ""
  bool may_delete = false;                // a place may turn into a delete: the target folder may be none
  std::size_t past_limit = 0;             // characters of a destination past kMaxPath, 0 when none
  // What the installer does with the file; one outcome when the line is
  // certain, every one it may come to when not (in the order of folders).
  std::vector<MoveOutcome> outcomes;
};

struct RdFacts {
  std::string name;
  FolderWalk::Place place;
  FolderWalk::Entry entry;  // what the archive held there before the line
  // Whether the folder goes: none when only the machine knows.
  std::optional<bool> removes;
};

struct DelFacts {
  std::string name;
  bool refused = false;  // RefusesDelName: nothing removed, reported as failed
  // The file removed, target + "/" + name, for each folder that is not "";
  // none: the line does nothing.  It is removed when it is there, which only
  // the machine knows (hangs.destination) unless a move of this run placed it.
  std::vector<std::string> paths;
  bool placed_by_run = false;  // an earlier move of this run may place a file at one of the paths
};

struct ExecFacts {
  ExecLine exec;
  std::string program;           // with the program root of the platform class
  std::size_t command_line = 0;  // characters of exec.arguments
  bool placed_by_run = false;    // an earlier move of this run may place a file at the program's path
  bool in_archive = false;       // a relative program the archive holds as a file here
  bool outside = false;          // a relative program outside what is followed
};

struct LineFacts {
  std::size_t line = 0;  // 1-based
  std::string text;      // CP932, as read
  platform::StringList tokens;
  std::optional<Command> command;
  LineStop stop = LineStop::kRuns;
  bool reached = true;  // false after the line that stopped the run
  Position before;      // the current folder before the line
  Position after;
  TargetFolder target;  // the target folder after the line
  HangsOn hangs;        // what this line's facts hang on
  CdFacts cd;
  DirFacts dir;
  MoveFacts move;
  RdFacts rd;
  DelFacts del;
  ExecFacts exec;
};

struct DryRunResult {
  bool legacy = false;
  std::vector<LineFacts> lines;  // every line of the script, reached or not
  std::size_t stopped_at = 0;    // the line that stops the run, 0 when it runs to its end
  Position end;                  // the current folder after the last line reached
  // Every move and cd stayed inside what the walk follows: what is left in
  // the archive (left) is certain.
  bool followed = true;
  std::vector<FolderWalk::Entry> left;  // FolderWalk::Left after the run
  std::size_t files = 0;                // the archive's files but the script
};

// The dry run of a CP932 script (platform/text_lines.hpp's lines) over the
// archive's entries on the legacy or the modern platform class.
DryRunResult DryRun(std::string_view script, const std::vector<ArchiveEntry>& tree, bool legacy);

// "/" for "\" by characters, then folded: how two spellings of one path
// compare on Windows.
std::string PathKey(std::string_view path);

}  // namespace deziza::script
