/*
 * Replays a package script against the archive's tree without running it, and collects a
 * diagnostic for what the installer would stop at, fail at or ignore. CheckScript() feeds the
 * lines in order to one Checker, whose Line() splits a line, decides whether the run stops there
 * and hands it to the command's handler; Finish() then adds what shows only at the end. The
 * handlers share the walk through the tree, the possible target folders that dir sets and move
 * reads, and the destinations that exec looks up. Each line is judged by the state the earlier
 * ones left, so the order of calls matters.
 */
#include "script_check.hpp"

#include <algorithm>
#include <optional>
#include <unordered_set>

#include "platform/string_list.hpp"
#include "platform/text_lines.hpp"
#include "script/dir_variables.hpp"
#include "script/line_model.hpp"
#include "script/tokens.hpp"
#include "tools/host_text.hpp"
#include "tools/name_rules.hpp"

namespace deziza::tools {
namespace {

using script::Command;
using script::FolderWalk;
using Severity = ScriptDiagnostic::Severity;
using Where = FolderWalk::Where;

// "/" for "\" (by characters), then folded: how two spellings of one path
// compare on Windows.
std::string PathKey(std::string_view path) {
  // Splitting by characters and joining again, rather than replacing bytes, keeps a double-byte
  // character whose second byte is 0x5C whole. "A\b" and "A/b" give one key; an empty last
  // component survives as a trailing "/", which Exec() uses for its prefixes.
  std::string key;
  const auto parts = script::SplitPath(path);
  for (std::size_t i = 0; i < parts.size(); ++i) key += (i ? "/" : "") + parts[i];
  return script::FoldedName(key);
}

// "." and ".." end in a dot but are steps of a path, not names that Windows shortens. The test for
// empty must come before back(), which is undefined on an empty string.
bool EndsInDotOrSpace(std::string_view component) {
  return component != "." && component != ".." && !component.empty() &&
         (component.back() == '.' || component.back() == ' ');
}

// Lets Line() tell a command joined to its operand by a tab from a word that is simply unknown.
bool IsCommandWord(std::string_view word) {
  for (const auto& info : script::kCommandTable) {
    if (script::IsKeyword(word, info.keyword)) return true;
  }
  return false;
}

// Takes CP932 bytes and returns host text, so its result must not be passed through it again.
std::string Quoted(std::string_view cp932) { return "\"" + Cp932ToDisplay(cp932) + "\""; }

// A folder the target folder is on some machine but that the check cannot
// name (a look-up on the machine).
constexpr std::string_view kFoundOnMachine = "?";

// Serves one script only: the state builds up from line to line and is not reset. Call Line() for
// each line until it returns false, then Finish() once, then take the diagnostics.
class Checker {
 public:
  explicit Checker(const std::vector<ScriptTreeEntry>& tree) : walk_(tree) {
    // Folders and the script itself are not counted, so an archive with nothing but its script
    // does not bring the "places none of them" error in Finish().
    for (const auto& entry : tree)
      files_ += !entry.is_folder && script::FoldedName(entry.path) != script::FoldedName(platform::kScriptFileName);
  }

  // False once the run has stopped: the installer reaches no further line.
  bool Line(std::size_t number, const std::string& text);
  void Finish(std::size_t lines);

  std::vector<ScriptDiagnostic> diagnostics;

 private:
  // Stamps the diagnostic with line_, so line_ must be set before a check runs: Line() sets it to
  // the line's number, Finish() to the last line and then to 0 for the script as a whole.
  void Report(Severity severity, std::string text, bool stops = false) {
    diagnostics.push_back({line_, severity, stops, std::move(text)});
  }
  void Error(std::string text) { Report(Severity::kError, std::move(text)); }
  void Warning(std::string text) { Report(Severity::kWarning, std::move(text)); }

  // A name of cd, move or rd: not empty, and read by Windows as written.
  bool NameReadable(const std::string& keyword, const std::string& name, const char* what) {
    // Only an empty name returns false and ends the handler. A trailing dot or space is reported,
    // but the handler goes on with the name as written, so that the later lines are still
    // followed.
    if (name.empty()) {
      Error("two spaces after " + Quoted(keyword) + ": the installer reads an empty " + what);
      return false;
    }
    // One report per name is enough: "LAY./b./c" names "LAY." and leaves the loop.
    for (const auto& part : script::SplitPath(name)) {
      if (EndsInDotOrSpace(part)) {
        Error(Quoted(name) + ": Windows drops the " + (part.back() == '.' ? "dot" : "space") + " at the end of " +
              Quoted(part) + ", so the installer does not work on the name as written");
        break;
      }
    }
    return true;
  }

  std::string ShownHere() const {
    switch (walk_.where()) {
      case Where::kTemporary:
        return "the temporary folder";
      case Where::kOutside:
        return "a folder outside the archive";
      case Where::kArchive:
        break;
    }
    // The empty key is the archive's root, which is the scratch folder on the machine.
    const std::string& key = walk_.current_key();
    return key.empty() ? "the scratch folder" : "folder " + Quoted(walk_.PathOf(key));
  }

  // Paths past Windows' limit, for each folder the target folder may be.
  bool CheckLength(const std::string& what, const std::vector<std::string>& paths) {
    // Reports the first path that is too long and stops, so one line does not repeat the error for
    // each possible folder. The result tells the caller that it has been said.
    for (const auto& path : paths) {
      // A prefix test, not equality: Dir() and Move() append to the marker, and the length of what
      // it stands for is unknown.
      if (path.compare(0, kFoundOnMachine.size(), kFoundOnMachine) == 0) continue;
      // A path of exactly kMaxPath characters passes; the first one reported is a character
      // longer.
      if (const std::size_t length = script::CharacterCount(path); length > kMaxPath) {
        Error(what + " " + Quoted(path) + " is " + std::to_string(length) +
              " characters long, past Windows' path limit (" + std::to_string(kMaxPath) +
              "): the installer fails there");
        return true;
      }
    }
    return false;
  }

  void Cd(const platform::StringList& tokens);
  void Rd(const platform::StringList& tokens);
  void Move(const platform::StringList& tokens);
  void Dir(const platform::StringList& tokens);
  void Eudc(const platform::StringList& tokens);
  void Exec(const platform::StringList& tokens);

  FolderWalk walk_;
  std::size_t line_ = 0;
  // Set whenever Line() returns false; Finish() then reports nothing.
  bool stopped_ = false;
  bool lost_ = false;  // a name could not be followed: the whole-script checks are off
  // The folders the target folder may be on some machine; empty before any
  // dir line (a move then deletes its file).
  std::vector<std::string> targets_;
  // Decides whether a move places its file or only deletes it.
  bool target_set_ = false;
  bool target_too_long_ = false;            // said at its dir line
  std::unordered_set<std::string> placed_;  // PathKey of every destination a move may place a file at
  std::size_t files_ = 0;                   // the archive's files but the script
  bool uses_a_file_ = false;                // a move places one, or an exec starts one
};

bool Checker::Line(std::size_t number, const std::string& text) {
  line_ = number;
  platform::StringList tokens;
  script::SplitTokens(text, " ", tokens);
  // A line without tokens has no first word to look up, so NameCommand() is skipped and StopOf()
  // judges the line without a command.
  const std::optional<Command> command = tokens.IsEmpty() ? std::nullopt : script::NameCommand(tokens);
  // This must come before the dispatch: Cd(), Rd(), Move(), Dir() and Eudc() read token 1 without
  // checking the count. Exec() makes that check itself.
  switch (script::StopOf(tokens, command)) {
    case script::LineStop::kRuns:
      break;
    case script::LineStop::kEmptyLine:
      Report(Severity::kError, "empty line: the installer stops here", true);
      stopped_ = true;
      return false;
    case script::LineStop::kMissingToken:
      Report(Severity::kError,
             Quoted(tokens.GetAt(0)) + " without " + std::string(script::InfoOf(*command).operand) +
                 ": the installer stops here",
             true);
      stopped_ = true;
      return false;
    case script::LineStop::kEmptyToken:
      // substr(2) drops the operand's leading article so that it reads well after "no": "a folder"
      // becomes "folder". Operand texts in the command table must therefore begin with "a ".
      Report(Severity::kError,
             "two spaces after " + std::string(script::InfoOf(*command).keyword) + ": the installer reads no " +
                 std::string(script::InfoOf(*command).operand).substr(2) + " and stops here",
             true);
      stopped_ = true;
      return false;
  }
  const std::string& word = tokens.GetAt(0);
  if (!command) {
    // Lines are split at spaces alone, so "cd", a tab and "LAY" arrive as one word. Testing the
    // part before the tab gives a more useful message than "unknown command". A leading space
    // shows up as an empty first word.
    const auto tab = word.find('\t');
    if (word.empty()) {
      Warning("the line starts with a space: the installer ignores it");
    } else if (tab != std::string::npos && IsCommandWord(std::string_view(word).substr(0, tab))) {
      Warning("a tab where a space was meant: the installer reads " + Quoted(word) +
              " as one word and ignores the line");
    } else {
      Warning("unknown command " + Quoted(word) + ": the installer ignores the line");
    }
    return true;
  }
  // Words left empty by doubled spaces, from this word on, where the
  // command's own check has not said it already.
  std::size_t first_unsaid = 2;
  // dir starts at 3 because Dir() already warns about an empty third word; eudc starts at 1
  // because Eudc() passes over an empty operand in silence. A new command needs the start that
  // fits its own handler.
  switch (*command) {
    case Command::kCd:
      Cd(tokens);
      break;
    case Command::kDir:
      Dir(tokens);
      first_unsaid = 3;
      break;
    case Command::kMove:
      Move(tokens);
      break;
    case Command::kRd:
      Rd(tokens);
      break;
    case Command::kExec:
      Exec(tokens);
      break;
    case Command::kEudc:
      Eudc(tokens);
      first_unsaid = 1;
      break;
  }
  // Only the first empty word is reported. The message counts from 1: in "move a", two spaces,
  // "x", the empty token has index 2 and is called word 3.
  for (std::size_t i = first_unsaid; i < tokens.GetSize(); ++i) {
    if (tokens.GetAt(i).empty()) {
      Warning("two spaces in a row: the installer reads an empty word " + std::to_string(i + 1) + " there");
      break;
    }
  }
  if (text.find('\t') != std::string::npos)
    Warning("a tab in the line: the installer takes it as part of a word, not as a separator");
  return true;
}

void Checker::Cd(const platform::StringList& tokens) {
  const std::string& name = tokens.GetAt(1);
  if (!NameReadable(tokens.GetAt(0), name, "folder name and stays where it is")) return;
  const std::string here = ShownHere();
  switch (walk_.Cd(name)) {
    case FolderWalk::CdResult::kEntered:
      break;
    // The archive's tree says nothing about a folder outside it, so this is no error, but Finish()
    // must not draw conclusions about unplaced files afterwards.
    case FolderWalk::CdResult::kOutside:
      lost_ = true;
      break;
    case FolderWalk::CdResult::kNoFolder:
      Error("cd: no folder " + Quoted(name) + " in the archive at this point: the installer stays in " + here);
      break;
  }
}

void Checker::Rd(const platform::StringList& tokens) {
  const std::string& name = tokens.GetAt(1);
  if (!NameReadable(tokens.GetAt(0), name, "folder name")) return;
  const FolderWalk::Place place = walk_.Resolve(name);
  // Nothing is known about folders outside the archive, and the empty key is the scratch folder
  // itself rather than an entry in it; both are passed over without a diagnostic.
  if (place.where != Where::kArchive || place.key.empty()) return;
  // The returned entry tells what was found: nothing, or a file, is an error, while a folder with
  // children brings a warning with their number.
  const FolderWalk::Entry entry = walk_.Remove(place, line_);
  if (!entry.present || !entry.is_folder) {
    Error("rd: no folder " + Quoted(name) + " in the archive at this point (in " + ShownHere() + ")");
  } else if (entry.children > 0) {
    Warning("rd " + Quoted(name) + ": the folder still holds " + std::to_string(entry.children) + " entr" +
            (entry.children == 1 ? "y" : "ies") + "; the installer cannot remove it");
  }
}

void Checker::Move(const platform::StringList& tokens) {
  const std::string& name = tokens.GetAt(1);
  if (!NameReadable(tokens.GetAt(0), name, "file name and reports the move as failed")) return;
  // An empty third word is left to the loop at the end of Line(), which would otherwise report it
  // a second time.
  if (script::ReadMoveFlag(tokens) == script::MoveFlag::kOther && !tokens.GetAt(2).empty())
    Warning(Quoted(tokens.GetAt(2)) + " is no flag of move (" + std::string(script::kNotOnLegacyFlag) + ", " +
            std::string(script::kReplaceOnlyFlag) + "): the installer ignores it");
  const FolderWalk::Place place = walk_.Resolve(name);
  if (place.where != Where::kArchive) {
    lost_ = true;  // a file outside the archive: nothing to follow
    return;
  }
  const std::string here = ShownHere();
  const FolderWalk::Entry entry = walk_.Take(place, line_);
  if (!entry.present || place.key.empty()) {
    // Without a target folder the installer only deletes, silently.
    const std::string outcome = target_set_ ? "the installer reports the move as failed" : "the installer does nothing";
    if (entry.moved_at)
      Error("move: " + Quoted(name) + " was moved away by line " + std::to_string(entry.moved_at) + ": " + outcome);
    else
      Error("move: no file " + Quoted(name) + " in the archive at this point (in " + here + "): " + outcome);
    return;
  }
  // The destination is the target folder + "/" + the name as written.
  const auto parts = script::SplitPath(name);
  std::string sub_folder;
  // The last component is the file name and stays out. Empty and "." components add no folder:
  // "./LAY//a.lay" gives "LAY", and "A/B/c" gives "A/B".
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    if (parts[i].empty() || parts[i] == ".") continue;
    sub_folder += (sub_folder.empty() ? "" : "/") + parts[i];
  }
  if (!sub_folder.empty())
    Warning("move " + Quoted(name) + ": the installer places it in the sub-folder " + Quoted(sub_folder) +
            " of the target folder, which must exist already");
  // The file has already left the walk, so Finish() does not list it again as unplaced. Returning
  // before uses_a_file_ is set keeps a deletion from counting as a placement.
  if (!target_set_) {
    Warning("move before any dir line: the installer deletes " + Quoted(name) + " instead of placing it");
    return;
  }
  uses_a_file_ = true;
  std::vector<std::string> destinations;
  // One destination for each folder the target may be. The keys stay in placed_ when a later dir
  // changes the target, because files placed earlier can still be started by exec.
  for (const auto& target : targets_) {
    destinations.push_back(target + "/" + name);
    placed_.insert(PathKey(destinations.back()));
  }
  // When the folder alone is past the limit, its dir line has said so; repeating it at each move
  // would only bury the cause.
  if (!target_too_long_) CheckLength("the destination", destinations);
}

void Checker::Dir(const platform::StringList& tokens) {
  // Only a warning: the folder still becomes the target for the moves that follow.
  if (tokens.GetSize() >= 3 && tokens.GetAt(2).empty())
    Warning("two spaces after the folder: the installer reads an empty third word and so does not create the folder");
  const std::string& text = tokens.GetAt(1);
  const script::DirExpression expression = script::ReadDirExpression(text);
  const script::DirVariable* variable = expression.variable;
  std::vector<std::string> folders;
  if (!variable) {
    folders = {text};
    if (text[0] == '%') {
      // The part up to the first "/" is shown as the supposed variable: "%X/a" names "%X". Without
      // a "/", find() returns npos and the whole text is taken.
      const std::string first = text.substr(0, text.find('/'));
      Warning(Quoted(first) + " is no variable: the installer takes " + Quoted(text) +
              " as a folder relative to the current folder");
    } else if (!script::HasDrive(text)) {
      const bool in_temporary = walk_.where() != Where::kOutside;
      Warning(Quoted(text) + " has no drive and no variable: the installer takes it " +
              (script::IsAbsolute(text) ? "on the drive of the current folder" : "relative to the current folder") +
              (in_temporary ? ", inside the temporary folder, where the files it places stay" : ""));
    }
  } else {
    switch (variable->kind) {
      case script::DirVariableKind::kFixed:
        // Both results of FixedFolder() are candidates, as the check does not know which machine
        // the script will run on. Equal ones become one, so that later checks do not handle the
        // same path twice.
        folders = {std::string(FixedFolder(*variable, false)), std::string(FixedFolder(*variable, true))};
        if (folders[0] == folders[1]) folders.pop_back();
        break;
      case script::DirVariableKind::kOptionalPart:
        folders = {std::string(variable->on_e), std::string(variable->on_d)};
        break;
      case script::DirVariableKind::kScreenFont:
      case script::DirVariableKind::kMaster:
        // Found on the machine, or the target folder as it was.
        folders = targets_;
        // From the target "C:/A" this makes the candidates "C:/A" and the marker; before the first
        // dir line the marker is the only one. It keeps the list from being empty, so moves still
        // have a destination to record.
        folders.emplace_back(kFoundOnMachine);
        break;
    }
    // What follows the variable is added to each candidate, the marker included.
    for (auto& folder : folders) folder = script::WithAppended(folder, expression);
  }
  // Replaces the old candidates, and only now, since the machine look-ups above start from them.
  targets_ = std::move(folders);
  target_set_ = true;
  // Relative folders depend on where the temporary folder is.
  target_too_long_ = (variable || script::HasDrive(text)) && CheckLength("the target folder", targets_);
}

void Checker::Eudc(const platform::StringList& tokens) {
  const std::string& word = tokens.GetAt(1);
  // An empty word is left to Line(), which warns about it because eudc starts its scan at word 1.
  if (!script::ReadEudcSwitch(word) && !word.empty())
    Warning(Quoted(word) + " is neither true nor false: the installer does nothing");
}

void Checker::Exec(const platform::StringList& tokens) {
  const script::ExecLine exec = script::ReadExecLine(tokens);
  const std::string& program = exec.program;
  if (tokens.GetSize() < 2) {
    Warning("exec without a program: the installer reports the start as failed");
    return;
  }
  if (program.empty()) {
    Warning("two spaces after \"exec\": the installer reads an empty program and reports the start as failed");
    return;
  }
  if (const std::size_t length = script::CharacterCount(exec.arguments); length > kMaxCommandLine) {
    Error("exec: the command line is " + std::to_string(length) + " characters long, past Windows' limit (" +
          std::to_string(kMaxCommandLine) + "): the installer reports the start as failed");
    return;
  }
  // With the variable in the path only the length is checked, once for each program root. Whether
  // the program exists there cannot be told from the archive, and starting it does not count as
  // using one of the package's files.
  if (program.find(script::kProgramRootVariable) != std::string::npos) {
    std::vector<std::string> programs;
    for (const bool legacy : {false, true})
      programs.push_back(
          script::SubstituteProgramRoot(program, legacy ? platform::kLegacyProgramRoot : platform::kModernProgramRoot));
    CheckLength("exec: the program", programs);
    return;
  }
  // A path past the limit fails whatever it names, so the questions below are not asked.
  if (CheckLength("exec: the program", {program})) return;
  const std::string key = PathKey(program);
  // The exact search above found nothing, so a match after folding means the variable was written
  // in other letter case.
  if (key.find(script::FoldedName(script::kProgramRootVariable)) != std::string::npos) {
    Warning("exec replaces only \"" + std::string(script::kProgramRootVariable) +
            "\" in lower case: the installer starts " + Quoted(program) + " as written");
    return;
  }
  // The move that recorded this destination has already set uses_a_file_.
  if (placed_.count(key)) return;
  for (const auto root : {platform::kModernProgramRoot, platform::kLegacyProgramRoot}) {
    // The trailing "/" survives PathKey() and ends the prefix at a component: a root "C:/P"
    // accepts "C:/P/a.exe" but not "C:/Px/a.exe".
    const std::string prefix = PathKey(std::string(root) + "/");
    if (key.compare(0, prefix.size(), prefix) == 0) return;
  }
  if (!script::IsAbsolute(program)) {
    const FolderWalk::Place place = walk_.Resolve(program);
    if (place.where == Where::kOutside) return;
    // Look() is used here where Move() uses Take(): starting a file leaves it in the scratch
    // folder, so Finish() can still report that no move places it.
    if (const FolderWalk::Entry entry = walk_.Look(place); entry.present && !entry.is_folder) {
      uses_a_file_ = true;
      return;
    }
  }
  Warning("exec " + Quoted(program) + ": neither a file this script places nor under " +
          std::string(script::kProgramRootVariable));
}

void Checker::Finish(std::size_t lines) {
  // A stopped run has no clean-up: what follows concerns a whole run.
  if (stopped_) return;
  // The warning about the final folder belongs to the last line. An empty script has no such line
  // and skips it.
  line_ = lines;
  if (lines > 0 && (walk_.where() != Where::kArchive || !walk_.current_key().empty())) {
    Warning("the script ends in " + ShownHere() +
            ", not in the scratch folder: the installer's clean-up cannot remove the scratch folder");
  }
  // Comes after the check of the final folder, which is still made when names were lost; the
  // checks below need every move to have been followed.
  if (lost_) return;
  line_ = 0;
  // A package that places none of its files deletes them with the scratch
  // folder: what it was built for does not happen.
  if (files_ > 0 && !uses_a_file_) {
    const std::string files = std::to_string(files_) + " file" + (files_ == 1 ? "" : "s");
    Error(lines == 0 ? "the script is empty, and the archive holds " + files + ": the installer places none of them"
                     : "no line places any of the archive's " + files +
                           " (a move after a dir line places one): the installer places none of them");
  }
  std::vector<FolderWalk::Entry> left = walk_.Left();
  std::sort(left.begin(), left.end(), [](const FolderWalk::Entry& a, const FolderWalk::Entry& b) {
    // Files come before folders, and each group is in path order: file "z" precedes folder "a".
    return a.is_folder != b.is_folder ? b.is_folder : a.path < b.path;
  });
  for (const auto& entry : left) {
    if (entry.is_folder)
      Warning("folder " + Quoted(entry.path) + " is never removed by rd: the scratch folder stays behind");
    else
      Warning("no move places " + Quoted(entry.path));
  }
}

}  // namespace

std::vector<ScriptDiagnostic> CheckScript(std::string_view script, const std::vector<ScriptTreeEntry>& tree) {
  Checker checker(tree);
  const std::vector<std::string> lines = platform::SplitTextLines(script);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Later lines would never run on the machine, so they are not checked either.
    if (!checker.Line(i + 1, lines[i])) break;
  }
  checker.Finish(lines.size());
  // The member is not a local variable of its own, so without std::move the vector would be
  // copied.
  return std::move(checker.diagnostics);
}

// Here `script` is the name to print in front, not the script's contents as in CheckScript().
std::string FormatDiagnostic(const ScriptDiagnostic& diagnostic, std::string_view script) {
  std::string text(script);
  text += ":";
  if (diagnostic.line > 0) text += std::to_string(diagnostic.line) + ":";
  text += diagnostic.severity == ScriptDiagnostic::Severity::kError ? " error: " : " warning: ";
  return text + diagnostic.text;
}

std::size_t CountErrors(const std::vector<ScriptDiagnostic>& diagnostics) {
  std::size_t errors = 0;
  // Adds 1 for an error and 0 for a warning. Lines that stop the run are reported as errors, so
  // they are counted too.
  for (const auto& d : diagnostics) errors += d.severity == ScriptDiagnostic::Severity::kError;
  return errors;
}

}  // namespace deziza::tools
