/*
 * Works out what a script would do from its text and the archive's tree alone. PlanScript feeds
 * the lines in order to one Planner, which dispatches on the command and carries the current
 * folder, the possible target folders and the stopping line from one line to the next; Finish adds
 * a closing entry. Each entry gets a summary for people and fields that are already JSON text,
 * which PrintPlan and PrintPlanJson write out. Paths are kept in CP932 for the rules and length
 * checks, and converted only for display.
 */
#include "plan.hpp"

#include <optional>
#include <ostream>

#include "platform/process_values.hpp"
#include "platform/string_list.hpp"
#include "platform/suite_names.hpp"
#include "platform/text_lines.hpp"
#include "script/dir_variables.hpp"
#include "script/folder_walk.hpp"
#include "script/line_model.hpp"
#include "script/tokens.hpp"
#include "tools/host_text.hpp"
#include "tools/name_rules.hpp"

namespace deziza::tools {
namespace {

using script::Command;
using script::FolderWalk;
using Where = FolderWalk::Where;

std::string JsonBool(bool value) { return value ? "true" : "false"; }

// Quotes the items itself, so callers pass plain display text; an empty list gives [].
std::string JsonArray(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + Json(items[i]);
  return out + "]";
}

// The folders a target folder may be, for people; the empty one (no dir line
// before) is named.
std::string Joined(const std::vector<std::string>& items, std::string_view separator) {
  // With the separator " or ", the items "" and "C:/A" give "no target folder or C:/A".
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i)
    out += (i ? std::string(separator) : "") + (items[i].empty() ? "no target folder" : items[i]);
  return out;
}

// Paths past Windows' limit among items: "" when none, else what to say.
std::string PastPathLimit(const std::vector<std::string>& items) {
  // Reports the first item that is too long; a length of exactly kMaxPath still passes. Callers
  // pass the CP932 paths, not their display form.
  for (const auto& item : items) {
    if (const std::size_t length = script::CharacterCount(item); length > kMaxPath)
      return "past Windows' path limit (" + std::to_string(length) + " characters, " + std::to_string(kMaxPath) +
             " allowed)";
  }
  return {};
}

// Holds the state of one simulated run, so another script or platform class needs a new instance.
// Line adds the entry to the plan first, then the handler for its command completes that entry in
// place.
class Planner {
 public:
  Planner(const std::vector<ScriptTreeEntry>& tree, bool legacy, bool utf8)
      : legacy_(legacy), utf8_(utf8), walk_(tree) {}

  void Line(std::size_t number, const std::string& text);
  void Finish();

  std::vector<PlanLine> plan;

 private:
  std::string Shown(std::string_view cp932) const { return Cp932ToDisplay(cp932, utf8_); }
  // The current folder for people: "%TEMP%/Duverev/voriv32".
  std::string Current() const { return Shown(walk_.CurrentPath()); }

  // The returned reference points into `plan` and ends with the next Add, which may move the
  // vector's elements; each entry is therefore completed before another is added. Field values are
  // JSON text: the number goes in bare, strings go through Json.
  PlanLine& Add(std::size_t number, const std::string& text, std::string command) {
    PlanLine line;
    line.line = number;
    line.text = text;
    line.command = std::move(command);
    line.fields = {{"line", std::to_string(number)}, {"text", Json(Shown(text))}, {"command", Json(line.command)}};
    plan.push_back(std::move(line));
    return plan.back();
  }

  void Cd(PlanLine& line, const std::string& name);
  void Dir(PlanLine& line, const platform::StringList& tokens);
  void Move(PlanLine& line, const platform::StringList& tokens);
  void Eudc(PlanLine& line, const platform::StringList& tokens);
  void Rd(PlanLine& line, const std::string& name);
  void Exec(PlanLine& line, const platform::StringList& tokens);

  // Decides the fixed folders, what a move with -nmxp does, and the program root.
  bool legacy_;
  bool utf8_;
  FolderWalk walk_;
  // The target folder: each folder it may be (CP932); empty before any dir
  // line.
  std::vector<std::string> targets_;
  // Set by Dir when the folder may be on neither drive. targets_ cannot show this itself, since it
  // then holds two candidate paths and no empty one.
  bool target_may_be_empty_ = false;
  // Zero while the run goes on, which is unambiguous because script lines count from 1.
  std::size_t stopped_at_ = 0;
};

void Planner::Line(std::size_t number, const std::string& text) {
  platform::StringList tokens;
  script::SplitTokens(text, " ", tokens);
  const std::optional<Command> command = tokens.IsEmpty() ? std::nullopt : script::NameCommand(tokens);
  PlanLine& line = Add(number, text, command ? std::string(script::InfoOf(*command).keyword) : "");
  // Later lines are still listed, but no longer change the walk or the targets, so the state stays
  // as it was at the stop.
  if (stopped_at_) {
    line.summary = "not reached: the run stopped at line " + std::to_string(stopped_at_);
    line.fields.emplace_back("reached", "false");
    return;
  }
  // Checked before the dispatch, because the handlers read the words after the command without
  // testing that they exist.
  if (script::StopOf(tokens, command) != script::LineStop::kRuns) {
    stopped_at_ = number;
    line.summary =
        "the run stops here: a word is missing (the operator gets an error box; no history line, no "
        "clean-up)";
    line.fields.emplace_back("stops", "true");
  } else if (!command) {
    line.summary = "does nothing (no command)";
  } else {
    switch (*command) {
      case Command::kCd:
        Cd(line, tokens.GetAt(1));
        break;
      case Command::kDir:
        Dir(line, tokens);
        break;
      case Command::kMove:
        Move(line, tokens);
        break;
      case Command::kExec:
        Exec(line, tokens);
        break;
      case Command::kRd:
        Rd(line, tokens.GetAt(1));
        break;
      case Command::kEudc:
        Eudc(line, tokens);
        break;
    }
  }
  // Taken after the handler has run, so for a cd line this is the folder the next line starts in.
  line.fields.emplace_back("current", Json(Current()));
}

void Planner::Cd(PlanLine& line, const std::string& name) {
  line.fields.emplace_back("folder", Json(Shown(name)));
  // Read before the walk is asked to move, so the message names the folder the line started in.
  const std::string before = Current();
  switch (walk_.Cd(name)) {
    // The archive's tree cannot tell whether a folder outside it exists, so the summary is
    // conditional and no "changes" field is written.
    case FolderWalk::CdResult::kOutside:
      line.summary = "current folder: " + Current() + " (if it exists)";
      return;
    case FolderWalk::CdResult::kNoFolder:
      line.summary = "stays in " + before + ": the archive has no folder " + Shown(name) + " here";
      line.fields.emplace_back("changes", "false");
      return;
    case FolderWalk::CdResult::kEntered:
      break;
  }
  line.summary = "current folder: " + Current();
  line.fields.emplace_back("changes", "true");
}

void Planner::Rd(PlanLine& line, const std::string& name) {
  const std::string where = Current();
  line.fields.emplace_back("folder", Json(Shown(name)));
  const FolderWalk::Place place = walk_.Resolve(name);
  const FolderWalk::Entry entry = walk_.Remove(place, line.line);
  // An empty key is the scratch folder itself, so it is not reported as missing but goes on to the
  // check for remaining entries. Outside the archive nothing is known about the contents, which
  // leaves the conditional wording of the last branch.
  if (place.where == Where::kArchive && !place.key.empty() && !(entry.present && entry.is_folder)) {
    line.summary = "does nothing: the archive has no folder " + Shown(name) + " here (in " + where + ")";
    line.fields.emplace_back("removes", "false");
  } else if (place.where == Where::kArchive && entry.children > 0) {
    line.summary = "leaves " + Shown(name) + " (in " + where + "): it still holds " + std::to_string(entry.children) +
                   (entry.children == 1 ? " entry" : " entries");
    line.fields.emplace_back("removes", "false");
  } else {
    line.summary = "removes " + Shown(name) + " (in " + where + ") when it is empty";
  }
}

void Planner::Eudc(PlanLine& line, const platform::StringList& tokens) {
  // Has three outcomes: a word that is neither true nor false leaves the optional empty and gives
  // a JSON null rather than false.
  const std::optional<bool> on = script::ReadEudcSwitch(tokens.GetAt(1));
  line.summary = !on   ? "does nothing (the word is neither true nor false)"
                 : *on ? "switches end-user-defined characters on"
                       : "switches end-user-defined characters off";
  line.fields.emplace_back("enable", !on ? "null" : *on ? "true" : "false");
}

// Collects every folder the target may turn out to be, in order of preference, and makes that list
// the new targets_. What cannot be known here, such as a registered font folder, stands in the
// list as a placeholder in angle brackets.
void Planner::Dir(PlanLine& line, const platform::StringList& tokens) {
  const std::string& text = tokens.GetAt(1);
  const script::DirExpression expression = script::ReadDirExpression(text);
  const script::DirVariable* variable = expression.variable;
  std::vector<std::string> folders;  // CP932
  std::string depends;               // shown
  bool may_be_empty = false;
  // The targets before this line, which the screen font and master variables fall back on. Without
  // an earlier dir line a single empty string stands for "no target folder", so the fallback still
  // has an entry.
  const std::vector<std::string> previous = targets_.empty() ? std::vector<std::string>{""} : targets_;
  if (!variable) {
    folders = {text};
    // A path without a drive depends on the current folder at this point of the script, so the
    // plan says which one that is.
    if (!script::HasDrive(text)) {
      depends = std::string(script::IsAbsolute(text) ? "on the drive of the current folder, "
                                                     : "relative to the current folder, ") +
                Current() +
                (walk_.where() == Where::kOutside ? "" : ", inside the temporary folder: what it receives stays there");
    }
  } else {
    const std::string rest = Shown(expression.appended);
    switch (variable->kind) {
      case script::DirVariableKind::kFixed:
        folders = {script::WithAppended(FixedFolder(*variable, legacy_), expression)};
        break;
      case script::DirVariableKind::kOptionalPart: {
        // Both candidates are kept, E: before D:, and the flag records the third outcome, that
        // neither exists.
        folders = {script::WithAppended(variable->on_e, expression), script::WithAppended(variable->on_d, expression)};
        may_be_empty = true;
        depends = Shown(folders[0]) + " or " + Shown(folders[1]) +
                  ", whichever exists (E: first); on neither drive: no target folder, and the moves "
                  "that follow delete their files";
        break;
      }
      case script::DirVariableKind::kScreenFont: {
        folders = {"<screen font folder>" + expression.appended};
        // The appended text goes onto the fallbacks too: after a target of C:/A, an appended "/x"
        // gives "<screen font folder>/x" and "C:/A/x".
        for (const auto& p : previous) folders.push_back(p + expression.appended);
        std::vector<std::string> shown;
        for (std::size_t i = 1; i < folders.size(); ++i) shown.push_back(Shown(folders[i]));
        depends = "<screen font folder>" + rest + " (the folder of the screen font registered under HKCU EUDC\\932)" +
                  "; none registered: " + Joined(shown, " or ");
        break;
      }
      case script::DirVariableKind::kMaster: {
        folders = {"<master folder>"};
        // The earlier targets follow as they are. An empty one stays in the list, where Joined
        // shows it as "no target folder" and Move takes it as a possible deletion.
        folders.insert(folders.end(), previous.begin(), previous.end());
        std::vector<std::string> shown;
        for (std::size_t i = 1; i < folders.size(); ++i) shown.push_back(Shown(folders[i]));
        depends = "<master folder> (named by c:/$$$/sys/r-config.sys); none named: " + Joined(shown, " or ") +
                  " (reported as a failure)";
        break;
      }
    }
  }
  // From here on the list has at least one entry, so an empty targets_ means that no dir line has
  // run yet.
  targets_ = folders;
  target_may_be_empty_ = may_be_empty;
  std::vector<std::string> shown;
  for (const auto& folder : folders) shown.push_back(Shown(folder));
  // "dir" and a folder make two words; a third word, whatever it says, turns creation off.
  const bool create = tokens.GetSize() < 3;
  // For a variable, `depends` already names the alternatives and replaces the folder; for a
  // literal path the folder comes first and the condition follows in parentheses.
  line.summary = "target folder: " + (depends.empty() || variable == nullptr ? shown.front() : depends);
  if (variable == nullptr && !depends.empty()) line.summary += " (" + depends + ")";
  // A literal path without a drive is not measured, since its full length depends on the folder it
  // is resolved against.
  const std::string too_long = variable || script::HasDrive(text) ? PastPathLimit(folders) : "";
  if (!too_long.empty()) {
    line.summary += "; " + too_long + ": neither created nor usable";
  } else {
    line.summary += create ? "; created when missing, and opened to everyone" : "; never created (a third word)";
  }
  line.fields.emplace_back("folder", Json(Joined(shown, " or ")));
  line.fields.emplace_back("alternatives", JsonArray(shown));
  line.fields.emplace_back("depends", depends.empty() ? "null" : Json(depends));
  line.fields.emplace_back("create", JsonBool(create));
  line.fields.emplace_back("may_be_empty", JsonBool(may_be_empty));
  line.fields.emplace_back("path_limit", JsonBool(!too_long.empty()));
}

void Planner::Move(PlanLine& line, const platform::StringList& tokens) {
  const std::string& name = tokens.GetAt(1);
  const std::string source = Current() + "/" + Shown(name);
  line.fields.emplace_back("file", Json(source));
  // Which file the archive holds here; outside it the plan cannot tell.
  const FolderWalk::Place place = walk_.Resolve(name);
  const FolderWalk::Entry entry = walk_.Take(place, line.line);
  // Outside the archive the file is assumed to exist. Inside it, an empty key means the scratch
  // folder itself, which is not a file to move.
  const bool present = place.where != Where::kArchive || (entry.present && !place.key.empty());
  std::string missing;
  if (!present) {
    missing = entry.moved_at ? " (moved away by line " + std::to_string(entry.moved_at) + ")"
                             : " (the archive holds no such file here)";
  }
  const script::MoveDecision decision = script::DecideMove(!targets_.empty(), script::ReadMoveFlag(tokens), legacy_);
  std::vector<std::string> destinations;
  std::string action;
  switch (decision) {
    case script::MoveDecision::kDelete:
      action = present ? "delete" : "nothing";
      // A deletion has two causes, told apart by the target list: no dir line so far, or the -nmxp
      // flag on the legacy platform.
      line.summary = (present ? "deletes " + source : "does nothing: no " + source + missing) +
                     (targets_.empty() ? " (no target folder yet)" : " (-nmxp on the legacy platform)");
      break;
    case script::MoveDecision::kPlace:
    case script::MoveDecision::kReplaceOnly: {
      // An empty target folder (no master folder, no earlier dir) deletes.
      bool may_delete = target_may_be_empty_;
      std::vector<std::string> full;
      for (const auto& target : targets_) {
        if (target.empty()) {
          may_delete = true;
        } else {
          // `full` stays in CP932 for the length check while `destinations` is for display.
          // Targets of "<master folder>" and "" with the file a.txt give the one destination
          // "<master folder>/a.txt" and set may_delete.
          full.push_back(target + "/" + name);
          destinations.push_back(Shown(full.back()));
        }
      }
      const bool only_existing = decision == script::MoveDecision::kReplaceOnly;
      const std::string too_long = PastPathLimit(full);
      // A missing source is tested first, so it is the reason given even when the destination is
      // also too long.
      if (!present) {
        action = "fail";
        line.summary = "fails: no " + source + missing + "; the installer reports the move as failed" +
                       (only_existing ? " when " + Joined(destinations, " or ") + " exists, else does nothing" : "");
      } else if (!too_long.empty()) {
        action = "fail";
        line.summary = source + " -> " + Joined(destinations, " or ") + " fails: the destination is " + too_long +
                       "; the installer reports the move as failed";
      } else {
        action = only_existing ? "replace" : "place";
        line.summary = source + " -> " + Joined(destinations, " or ") +
                       (only_existing ? ", only when that file exists already (else deleted)" : ", replacing") +
                       "; opened to everyone";
        // The flag also sets may_delete, so it has to be tested first for the wording about the
        // drives to appear.
        if (target_may_be_empty_) {
          line.summary += "; deleted when neither drive holds the folder";
        } else if (may_delete) {
          line.summary += "; deleted when the target folder is empty";
        }
      }
      break;
    }
  }
  line.fields.emplace_back("action", Json(action));
  line.fields.emplace_back("destinations", JsonArray(destinations));
}

void Planner::Exec(PlanLine& line, const platform::StringList& tokens) {
  const script::ExecLine exec = script::ReadExecLine(tokens);
  // The root is substituted before anything is measured, so the path limit applies to the path as
  // started on the chosen platform class.
  const std::string program = script::SubstituteProgramRoot(
      exec.program, legacy_ ? platform::kLegacyProgramRoot : platform::kModernProgramRoot);
  const std::string shown = Shown(program);
  // Counts the arguments alone; the program's path has its own limit below.
  const std::size_t command_line = script::CharacterCount(exec.arguments);
  // The checks run from the program to its arguments, and the summary gives only the first reason
  // for a failed start.
  if (program.empty()) {
    line.summary = "the start fails: no program";
  } else if (const std::string too_long = PastPathLimit({program}); !too_long.empty()) {
    line.summary = "the start of " + shown + " fails: the program's path is " + too_long;
  } else if (command_line > kMaxCommandLine) {
    line.summary = "the start of " + shown + " fails: the command line is " + std::to_string(command_line) +
                   " characters long, past Windows' limit (" + std::to_string(kMaxCommandLine) + ")";
  } else {
    line.summary = "starts " + shown + (script::IsAbsolute(program) ? "" : " (relative to " + Current() + ")") +
                   " with the command line \"" + Shown(exec.arguments) + "\"" + (exec.hidden ? ", hidden" : "") +
                   (exec.wait ? ", and waits for it to end" : "");
  }
  // Written for a failing start as well; the failure itself appears only in the summary.
  line.fields.emplace_back("program", Json(shown));
  line.fields.emplace_back("arguments", Json(Shown(exec.arguments)));
  line.fields.emplace_back("wait", JsonBool(exec.wait));
  line.fields.emplace_back("hidden", JsonBool(exec.hidden));
}

void Planner::Finish() {
  // Number 0 marks the closing entry. PrintPlan shows it as "end", and PrintPlanJson leaves out
  // its empty text and command.
  PlanLine& line = Add(0, "", "");
  if (stopped_at_) {
    line.summary = "the run ended at line " + std::to_string(stopped_at_) +
                   ": no history line; the scratch folder and what was not placed stay";
    line.fields.emplace_back("completes", "false");
    return;
  }
  // The clean-up works from the current folder, so it finds the script and the scratch folder only
  // if the run ends at the archive's root, where the key is empty. A script whose last cd enters a
  // subfolder gets the extra remark.
  const bool in_scratch = walk_.where() == Where::kArchive && walk_.current_key().empty();
  line.summary = "then: the history line; \"" + std::string(platform::kScriptFileName) + "\" deleted in " + Current() +
                 " and \"" + platform::kScratchFolderName + "\" removed from its parent" +
                 (in_scratch ? "" : " (the script does not end in the scratch folder: that clean-up misses it)");
  line.fields.emplace_back("completes", "true");
  line.fields.emplace_back("current", Json(Current()));
}

}  // namespace

std::vector<PlanLine> PlanScript(std::string_view script, const std::vector<ScriptTreeEntry>& tree, bool legacy,
                                 bool utf8) {
  Planner planner(tree, legacy, utf8);
  const std::vector<std::string> lines = platform::SplitTextLines(script);
  // Numbers start at 1, which keeps 0 free for the closing entry and for "not stopped".
  for (std::size_t i = 0; i < lines.size(); ++i) planner.Line(i + 1, lines[i]);
  planner.Finish();
  // A member of a local object is not moved implicitly on return; without std::move the whole plan
  // would be copied.
  return std::move(planner.plan);
}

// The script text is still CP932 and is converted here, whereas the summary was converted when it
// was made. `utf8` must therefore match the value given to PlanScript, or the output mixes two
// encodings.
void PrintPlan(const std::vector<PlanLine>& plan, std::ostream& out, bool utf8) {
  for (const auto& line : plan) {
    if (line.line > 0)
      out << line.line << ": " << Cp932ToDisplay(line.text, utf8) << "\n    " << line.summary << "\n";
    else
      out << "end\n    " << line.summary << "\n";
  }
}

// Writes one object a line. The field values are JSON already and go out as they are; passing them
// through Json again would turn numbers and arrays into strings.
void PrintPlanJson(const std::vector<PlanLine>& plan, std::ostream& out) {
  for (const auto& line : plan) {
    out << "{";
    bool first = true;
    for (const auto& [key, value] : line.fields) {
      if (line.line == 0 && (key == "text" || key == "command")) continue;
      out << (first ? "" : ",") << Json(key) << ":" << value;
      first = false;
    }
    out << (first ? "" : ",") << "\"summary\":" << Json(line.summary) << "}\n";
  }
}

// Returns the text as a quoted JSON string. Bytes from 0x80 up pass unchanged, so the result has
// the encoding of the input.
std::string Json(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    // Where plain char is signed, bytes from 0x80 up are negative and would pass the test for
    // control characters.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      static const char* hex = "0123456789abcdef";
      out += "\\u00";
      out += hex[u >> 4];
      out += hex[u & 15];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace deziza::tools
