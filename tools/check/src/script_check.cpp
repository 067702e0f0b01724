/*
 * Turns two dry runs of one script into a list of errors and warnings. CheckScriptRuns runs the
 * script twice over the same tree, once for each platform class, and hands both results to a
 * Checker. The Checker walks the lines in pairs, sends each known command to its own check, and
 * stops at the first line that ends the run. Finish then judges the run as a whole, which needs a
 * run that was not stopped. Findings collect in diagnostics under the line number held in line_,
 * so that number must be set before anything is reported.
 */
#include "tools/script_check.hpp"

#include <algorithm>
#include <optional>

#include "platform/process_values.hpp"
#include "platform/string_list.hpp"
#include "script/dir_variables.hpp"
#include "script/dry_run.hpp"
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

// "." and ".." end in a dot but are steps in a path, so they are exempt: "a." gives true, ".."
// false. The empty test must come before back(), which is undefined on an empty string.
bool EndsInDotOrSpace(std::string_view component) {
  return component != "." && component != ".." && !component.empty() &&
         (component.back() == '.' || component.back() == ' ');
}

bool IsCommandWord(std::string_view word) {
  for (const auto& info : script::kCommandTable) {
    if (script::IsKeyword(word, info.keyword)) return true;
  }
  return false;
}

std::string Quoted(std::string_view cp932) { return "\"" + Cp932ToDisplay(cp932) + "\""; }

// Adds the folders of from that folders lacks, in order.
void Union(std::vector<std::string>& folders, const std::vector<std::string>& from) {
  // The search also sees what this loop has just added, so repeats within from go in once: {a, b}
  // with {b, c, c} becomes {a, b, c}.
  for (const auto& folder : from)
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
}

// Judges the dry runs of both platform classes line by line: what would go
// wrong on the operator's machine.  It keeps nothing of the run itself.
class Checker {
 public:
  // Both results are held by reference and must outlive the checker.
  Checker(const script::DryRunResult& modern, const script::DryRunResult& legacy) : modern_(modern), legacy_(legacy) {}

  void Run();

  // In the order found: line by line, then what Finish adds. CheckScriptRuns moves the list out
  // after Run.
  std::vector<ScriptDiagnostic> diagnostics;

 private:
  // False once the run has stopped: the installer reaches no further line.
  bool Line(const script::LineFacts& facts, const script::LineFacts& legacy);
  void Finish();

  // Stamps the finding with the current line_. Only the cases in Line that end the run pass stops
  // as true; Error and Warning leave it false.
  void Report(Severity severity, std::string text, bool stops = false) {
    diagnostics.push_back({line_, severity, stops, std::move(text)});
  }
  void Error(std::string text) { Report(Severity::kError, std::move(text)); }
  void Warning(std::string text) { Report(Severity::kWarning, std::move(text)); }

  // A name of cd, move, rd or del: not empty, and read by Windows as written.
  bool NameReadable(const std::string& keyword, const std::string& name, const char* what) {
    // Only an empty name gives false and ends the caller's check. A name with a bad ending is
    // reported, yet still gives true, so the caller goes on to look it up. The text in what
    // finishes the sentence, which is why callers pass a consequence along with the noun.
    if (name.empty()) {
      Error("two spaces after " + Quoted(keyword) + ": the installer reads an empty " + what);
      return false;
    }
    for (const auto& part : script::SplitPath(name)) {
      if (EndsInDotOrSpace(part)) {
        Error(Quoted(name) + ": Windows drops the " + (part.back() == '.' ? "dot" : "space") + " at the end of " +
              Quoted(part) + ", so the installer does not work on the name as written");
        // One message per name is enough: with the parts "a." and "b." only "a." is reported.
        break;
      }
    }
    return true;
  }

  static std::string Shown(const script::Position& here) {
    switch (here.where) {
      case Where::kTemporary:
        return "the temporary folder";
      case Where::kOutside:
        return "a folder outside the archive";
      case Where::kArchive:
        break;
    }
    // An empty key within the archive means its root, which the messages call the scratch folder.
    return here.key.empty() ? "the scratch folder" : "folder " + Quoted(here.archive_path);
  }

  // Paths past Windows' limit, for each folder the target folder may be
  // (those the machine names are not known).
  bool CheckLength(const std::string& what, const std::vector<std::string>& paths) {
    // Returns true at the first path that is too long, so one call reports at most one error even
    // when both runs give bad paths. A path of exactly kMaxPath characters passes.
    for (const auto& path : paths) {
      if (script::IsPlaceholder(path)) continue;
      if (const std::size_t length = script::CharacterCount(path); length > kMaxPath) {
        Error(what + " " + Quoted(path) + " is " + std::to_string(length) +
              " characters long, past Windows' path limit (" + std::to_string(kMaxPath) +
              "): the installer fails there");
        return true;
      }
    }
    return false;
  }

  void Cd(const script::LineFacts& facts);
  void Rd(const script::LineFacts& facts);
  void Del(const script::LineFacts& facts, const script::LineFacts& legacy);
  void Move(const script::LineFacts& facts, const script::LineFacts& legacy);
  void Dir(const script::LineFacts& facts, const script::LineFacts& legacy);
  void Eudc(const script::LineFacts& facts);
  void Exec(const script::LineFacts& facts, const script::LineFacts& legacy);

  const script::DryRunResult& modern_;
  const script::DryRunResult& legacy_;
  // Zero stands for the package as a whole; FormatDiagnostic then prints no number.
  std::size_t line_ = 0;
};

void Checker::Run() {
  // The legacy lines are read with the modern index, so the legacy run must have at least as many
  // lines as the modern one.
  for (std::size_t i = 0; i < modern_.lines.size(); ++i) {
    if (!Line(modern_.lines[i], legacy_.lines[i])) break;
  }
  Finish();
}

bool Checker::Line(const script::LineFacts& facts, const script::LineFacts& legacy) {
  line_ = facts.line;
  const platform::StringList& tokens = facts.tokens;
  const std::optional<Command> command = facts.command;
  // The stop reason comes first because the code below relies on a line that runs: it reads word 0
  // and, for a known command, its operand.
  switch (facts.stop) {
    case script::LineStop::kRuns:
      break;
    case script::LineStop::kEmptyLine:
      Report(Severity::kError, "empty line: the installer stops here", true);
      return false;
    // This case and the next read *command without a test, so a line that stops for its operand
    // must have a known command.
    case script::LineStop::kMissingToken:
      Report(Severity::kError,
             Quoted(tokens.GetAt(0)) + " without " + std::string(script::InfoOf(*command).operand) +
                 ": the installer stops here",
             true);
      return false;
    // substr(2) cuts a one-letter article and its space from the operand text, so "a file" would
    // read "reads no file". An operand text in the table must therefore start that way.
    case script::LineStop::kEmptyToken:
      Report(Severity::kError,
             "two spaces after " + std::string(script::InfoOf(*command).keyword) + ": the installer reads no " +
                 std::string(script::InfoOf(*command).operand).substr(2) + " and stops here",
             true);
      return false;
  }
  const std::string& word = tokens.GetAt(0);
  if (!command) {
    // Tells a tab typed after a command from a plain unknown word. For "move", a tab and "x", the
    // tab is at index 4 and the four characters before it are a command word.
    const auto tab = word.find('\t');
    if (word.empty()) {
      Warning("the line starts with a space: the installer ignores it");
    } else if (tab != std::string::npos && IsCommandWord(std::string_view(word).substr(0, tab))) {
      Warning("a tab where a space was meant: the installer reads " + Quoted(word) +
              " as one word and ignores the line");
    } else {
      Warning("unknown command " + Quoted(word) + ": the installer ignores the line");
    }
    // An ignored line does not end the run, so later lines are still judged.
    return true;
  }
  // Words left empty by doubled spaces, from this word on, where the
  // command's own check has not said it already.
  std::size_t first_unsaid = 2;
  switch (*command) {
    case Command::kCd:
      Cd(facts);
      break;
    case Command::kDir:
      Dir(facts, legacy);
      // Dir itself warns about an empty third word, index 2, so the search below starts after it.
      first_unsaid = 3;
      break;
    case Command::kMove:
      Move(facts, legacy);
      break;
    case Command::kRd:
      Rd(facts);
      break;
    case Command::kDel:
      Del(facts, legacy);
      break;
    case Command::kExec:
      Exec(facts, legacy);
      break;
    case Command::kEudc:
      Eudc(facts);
      // Eudc stays silent on an empty switch word, so the search must start at index 1 to catch
      // it.
      first_unsaid = 1;
      break;
  }
  for (std::size_t i = first_unsaid; i < tokens.GetSize(); ++i) {
    // Indexes count from 0 and the message from 1: the words "move", "a", "", "b" give "empty word
    // 3". Only the first gap is reported.
    if (tokens.GetAt(i).empty()) {
      Warning("two spaces in a row: the installer reads an empty word " + std::to_string(i + 1) + " there");
      break;
    }
  }
  if (facts.text.find('\t') != std::string::npos)
    Warning("a tab in the line: the installer takes it as part of a word, not as a separator");
  return true;
}

// Uses the modern facts alone. After a failed cd the position is still the one before the line,
// which is why the message shows facts.before.
void Checker::Cd(const script::LineFacts& facts) {
  const std::string& name = facts.tokens.GetAt(1);
  if (!NameReadable(facts.tokens.GetAt(0), name, "folder name and stays where it is")) return;
  if (facts.cd.result == FolderWalk::CdResult::kNoFolder)
    Error("cd: no folder " + Quoted(name) + " in the archive at this point: the installer stays in " +
          Shown(facts.before));
}

void Checker::Rd(const script::LineFacts& facts) {
  const script::RdFacts& rd = facts.rd;
  if (!NameReadable(facts.tokens.GetAt(0), rd.name, "folder name")) return;
  // Outside the archive, or for the scratch folder itself, there is no archive entry to compare
  // with, so nothing is said.
  if (rd.place.where != Where::kArchive || rd.place.key.empty()) return;
  // A file with that name counts as no folder, too.
  if (!rd.entry.present || !rd.entry.is_folder) {
    Error("rd: no folder " + Quoted(rd.name) + " in the archive at this point (in " + Shown(facts.before) + ")");
  } else if (rd.entry.children > 0) {
    Warning("rd " + Quoted(rd.name) + ": the folder still holds " + std::to_string(rd.entry.children) + " entr" +
            (rd.entry.children == 1 ? "y" : "ies") + "; the installer cannot remove it");
  }
}

void Checker::Del(const script::LineFacts& facts, const script::LineFacts& legacy) {
  const script::DelFacts& del = facts.del;
  if (!NameReadable(facts.tokens.GetAt(0), del.name, "file name and reports the delete as failed")) return;
  // Must come before the checks below, since without a target folder the installer does nothing,
  // whatever the name.
  if (!facts.target.set) {
    Warning("del before any dir line: the installer does nothing");
    return;
  }
  // A refusal in either run is enough for the error.
  if (del.refused || legacy.del.refused) {
    Error("del " + Quoted(del.name) +
          ": a drive, a leading separator or a \"..\" piece could reach outside the target folder; the installer "
          "removes nothing and reports the delete as failed");
    return;
  }
  // The paths of both runs are merged and the first is shown, a modern one if there is any.
  // front() needs a non-empty list, so placed_by_run must come with at least one path.
  if (del.placed_by_run || legacy.del.placed_by_run) {
    std::vector<std::string> paths = del.paths;
    Union(paths, legacy.del.paths);
    Warning("del " + Quoted(del.name) + " removes what a move of this package placed (" + Quoted(paths.front()) + ")");
  }
}

// Checks run from the name to the source file to the destination, and each failure that leaves
// nothing more to judge returns early.
void Checker::Move(const script::LineFacts& facts, const script::LineFacts& legacy) {
  const platform::StringList& tokens = facts.tokens;
  const script::MoveFacts& move = facts.move;
  const std::string& name = move.name;
  if (!NameReadable(tokens.GetAt(0), name, "file name and reports the move as failed")) return;
  // An empty third word is left to the search in Line, which warns about doubled spaces.
  if (move.flag == script::MoveFlag::kOther && !tokens.GetAt(2).empty())
    Warning(Quoted(tokens.GetAt(2)) + " is no flag of move (" + std::string(script::kNotOnLegacyFlag) + ", " +
            std::string(script::kReplaceOnlyFlag) + "): the installer ignores it");
  // A file outside the archive: nothing to follow.
  if (move.source.where != Where::kArchive) return;
  if (!move.present) {
    // Without a target folder the installer only deletes, silently.
    const std::string outcome =
        facts.target.set ? "the installer reports the move as failed" : "the installer does nothing";
    // A non-zero moved_at is the number of the line that took the file away; zero means it was not
    // found for another reason.
    if (move.entry.moved_at)
      Error("move: " + Quoted(name) + " was moved away by line " + std::to_string(move.entry.moved_at) + ": " +
            outcome);
    else
      Error("move: no file " + Quoted(name) + " in the archive at this point (in " + Shown(facts.before) +
            "): " + outcome);
    return;
  }
  // The destination is the target folder + "/" + the name as written.
  const auto parts = script::SplitPath(name);
  std::string sub_folder;
  // The last part is the file name and is left out. The parts "a", ".", "b", "c.txt" give "a/b".
  // Writing i + 1 < size also keeps an empty list from wrapping below zero.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    if (parts[i].empty() || parts[i] == ".") continue;
    sub_folder += (sub_folder.empty() ? "" : "/") + parts[i];
  }
  if (!sub_folder.empty())
    Warning("move " + Quoted(name) + ": the installer places it in the sub-folder " + Quoted(sub_folder) +
            " of the target folder, which must exist already");
  if (!facts.target.set) {
    Warning("move before any dir line: the installer deletes " + Quoted(name) + " instead of placing it");
    return;
  }
  std::vector<std::string> destinations = move.destinations;
  Union(destinations, legacy.move.destinations);
  // Under a folder already past the limit each destination would be too long because of the
  // folder, so the check is kept for names that push the path over.
  if (!facts.target.past_limit && !legacy.target.past_limit) CheckLength("the destination", destinations);
}

void Checker::Dir(const script::LineFacts& facts, const script::LineFacts& legacy) {
  const platform::StringList& tokens = facts.tokens;
  if (tokens.GetSize() >= 3 && tokens.GetAt(2).empty())
    Warning("two spaces after the folder: the installer reads an empty third word and so does not create the folder");
  const std::string& text = tokens.GetAt(1);
  if (!facts.dir.expression.variable) {
    if (facts.dir.no_variable_percent) {
      // Without a "/" find returns npos and the whole text is taken; "%x%/y" gives "%x%".
      const std::string first = text.substr(0, text.find('/'));
      Warning(Quoted(first) + " is no variable: the installer takes " + Quoted(text) +
              " as a folder relative to the current folder");
    } else if (facts.target.relative) {
      // True in the archive as well as in the temporary folder, since the scratch folder counts as
      // temporary here.
      const bool in_temporary = facts.before.where != Where::kOutside;
      Warning(Quoted(text) + " has no drive and no variable: the installer takes it " +
              (script::IsAbsolute(text) ? "on the drive of the current folder" : "relative to the current folder") +
              (in_temporary ? ", inside the temporary folder, where the files it places stay" : ""));
    }
  }
  // Relative folders depend on where the temporary folder is.
  if (facts.target.relative) return;
  // Merging the two runs tests the folder of each platform class, as either may be the longer one.
  std::vector<std::string> folders = facts.target.folders;
  Union(folders, legacy.target.folders);
  CheckLength("the target folder", folders);
}

void Checker::Eudc(const script::LineFacts& facts) {
  const std::string& word = facts.tokens.GetAt(1);
  // An empty word is left out here because Line reports it as doubled spaces.
  if (!script::ReadEudcSwitch(word) && !word.empty())
    Warning(Quoted(word) + " is neither true nor false: the installer does nothing");
}

// The first test that settles the line returns, so an exec line gets at most one finding from
// here. The last warning is what remains when nothing explains where the program comes from.
void Checker::Exec(const script::LineFacts& facts, const script::LineFacts& legacy) {
  const script::ExecFacts& exec = facts.exec;
  const std::string& program = exec.exec.program;
  if (facts.tokens.GetSize() < 2) {
    Warning("exec without a program: the installer reports the start as failed");
    return;
  }
  if (program.empty()) {
    Warning("two spaces after \"exec\": the installer reads an empty program and reports the start as failed");
    return;
  }
  if (exec.command_line > kMaxCommandLine) {
    Error("exec: the command line is " + std::to_string(exec.command_line) + " characters long, past Windows' limit (" +
          std::to_string(kMaxCommandLine) + "): the installer reports the start as failed");
    return;
  }
  if (program.find(script::kProgramRootVariable) != std::string::npos) {
    // exec.exec.program still holds the variable, so the length is measured on the program path
    // each run worked out.
    CheckLength("exec: the program", {exec.program, legacy.exec.program});
    return;
  }
  if (CheckLength("exec: the program", {program})) return;
  const std::string key = script::PathKey(program);
  // The exact spelling was ruled out above, so a match on the folded key means the variable was
  // written in another case.
  if (key.find(script::FoldedName(script::kProgramRootVariable)) != std::string::npos) {
    Warning("exec replaces only \"" + std::string(script::kProgramRootVariable) +
            "\" in lower case: the installer starts " + Quoted(program) + " as written");
    return;
  }
  if (exec.placed_by_run || legacy.exec.placed_by_run) return;
  for (const auto root : {platform::kModernProgramRoot, platform::kLegacyProgramRoot}) {
    const std::string prefix = script::PathKey(std::string(root) + "/");
    // Either root will do, whichever run is judged. A key shorter than the prefix simply compares
    // unequal.
    if (key.compare(0, prefix.size(), prefix) == 0) return;
  }
  if (exec.outside || exec.in_archive) return;
  Warning("exec " + Quoted(program) + ": neither a file this script places nor under " +
          std::string(script::kProgramRootVariable));
}

void Checker::Finish() {
  // A stopped run has no clean-up: what follows concerns a whole run.
  if (modern_.stopped_at) return;
  const std::size_t lines = modern_.lines.size();
  // The finding about the end position is put on the last line. An empty script has none and gets
  // no such warning.
  line_ = lines;
  if (lines > 0 && !modern_.end.InScratchFolder()) {
    Warning("the script ends in " + Shown(modern_.end) +
            ", not in the scratch folder: the installer's clean-up cannot remove the scratch folder");
  }
  // What is left in the archive can be judged only if the run could be followed to its end.
  if (!modern_.followed) return;
  line_ = 0;
  // A package that places none of its files deletes them with the scratch
  // folder: what it was built for does not happen.
  bool uses_a_file = false;
  for (const auto& facts : modern_.lines) {
    if (!facts.command || facts.stop != script::LineStop::kRuns) continue;
    // A move counts only if the file was there, a target folder was set and the name was not
    // empty; otherwise nothing is placed. An exec of a file in the archive counts as use as well.
    if (*facts.command == Command::kMove)
      uses_a_file = uses_a_file || (facts.move.present && facts.target.set && !facts.move.name.empty());
    if (*facts.command == Command::kExec) uses_a_file = uses_a_file || facts.exec.in_archive;
  }
  const std::size_t files = modern_.files;
  if (files > 0 && !uses_a_file) {
    const std::string counted = std::to_string(files) + " file" + (files == 1 ? "" : "s");
    Error(lines == 0 ? "the script is empty, and the archive holds " + counted + ": the installer places none of them"
                     : "no line places any of the archive's " + counted +
                           " (a move after a dir line places one): the installer places none of them");
  }
  // Sorted in a copy, because the run is const here and goes back to the caller in its own order.
  std::vector<FolderWalk::Entry> left = modern_.left;
  std::sort(left.begin(), left.end(), [](const FolderWalk::Entry& a, const FolderWalk::Entry& b) {
    // Files come before folders, and each group is ordered by path.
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
  return CheckScriptRuns(script, tree).diagnostics;
}

// The checker refers to the two runs inside check, so check must be filled before the checker is
// built. Both runs are returned with the findings, while CheckScript keeps the findings alone.
ScriptCheck CheckScriptRuns(std::string_view script, const std::vector<ScriptTreeEntry>& tree) {
  ScriptCheck check{{}, script::DryRun(script, tree, false), script::DryRun(script, tree, true)};
  Checker checker(check.modern, check.legacy);
  checker.Run();
  check.diagnostics = std::move(checker.diagnostics);
  return check;
}

std::string FormatDiagnostic(const ScriptDiagnostic& diagnostic, std::string_view script) {
  std::string text(script);
  text += ":";
  if (diagnostic.line > 0) text += std::to_string(diagnostic.line) + ":";
  text += diagnostic.severity == ScriptDiagnostic::Severity::kError ? " error: " : " warning: ";
  return text + diagnostic.text;
}

std::size_t CountErrors(const std::vector<ScriptDiagnostic>& diagnostics) {
  std::size_t errors = 0;
  // The comparison adds 1 for an error and 0 for a warning.
  for (const auto& d : diagnostics) errors += d.severity == ScriptDiagnostic::Severity::kError;
  return errors;
}

}  // namespace deziza::tools
