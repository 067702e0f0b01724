/*
 * Turns the facts of a dry run into a plan for people and for tools. PlanScript runs the script
 * once and passes each line's facts to a Planner, whose Line adds one PlanLine and lets the method
 * for that command fill in its summary and its JSON fields; Finish then adds a closing line
 * numbered 0. Field values are stored as finished JSON text in output order, so PrintPlanJson
 * writes them unchanged, while PrintPlan uses the summary. The encoding is chosen when the plan is
 * made, and printing has to follow that choice.
 */
#include "tools/plan.hpp"

#include <optional>
#include <ostream>

#include "platform/process_values.hpp"
#include "platform/suite_names.hpp"
#include "script/dir_variables.hpp"
#include "script/dry_run.hpp"
#include "script/line_model.hpp"
#include "tools/host_text.hpp"
#include "tools/name_rules.hpp"

namespace deziza::tools {
namespace {

using script::Command;
using script::FolderWalk;
using Where = FolderWalk::Where;

std::string JsonBool(bool value) { return value ? "true" : "false"; }

// Items are plain text and are quoted here, so callers must not pass them through Json first. An
// empty list gives "[]".
std::string JsonArray(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + Json(items[i]);
  return out + "]";
}

// The folders a target folder may be, for people; the empty one (no dir line
// before) is named.
std::string Joined(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i)
    out += (i ? std::string(separator) : "") + (items[i].empty() ? "no target folder" : items[i]);
  return out;
}

// A phrase without a verb, so that Dir, Move and Exec can each set it into a sentence of their
// own. The length is in characters.
std::string PastPathLimit(std::size_t length) {
  return "past Windows' path limit (" + std::to_string(length) + " characters, " + std::to_string(kMaxPath) +
         " allowed)";
}

// What an uncertain line hangs on, for people.
std::string HangsText(const script::HangsOn& hangs) {
  // The order of these tests is the order in the sentence. Two parts read "a and b", three read
  // "a, b and c": the last one is joined by " and ", those between by commas.
  std::vector<std::string> parts;
  if (hangs.optional_drive) parts.emplace_back("which of E: and D: holds the folder");
  if (hangs.screen_font) parts.emplace_back("the screen font registered on the machine");
  if (hangs.master_folder)
    parts.emplace_back("the master folder that the machine's " + std::string(script::kSuiteConfigurationFile) +
                       " names");
  if (hangs.outside) parts.emplace_back("what is in folders outside the archive");
  if (hangs.destination) parts.emplace_back("what the machine holds at the destination");
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i)
    out += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
  return out;
}

// Prints a dry run's facts line by line: a plan is the dry run as people
// and tools read it, and keeps nothing of the run itself.
class Planner {
 public:
  Planner(bool utf8) : utf8_(utf8) {}

  void Line(const script::LineFacts& facts, std::size_t stopped_at);
  void Finish(const script::DryRunResult& run);

  // Public so that PlanScript can move the finished plan out.
  std::vector<PlanLine> plan;

 private:
  // Names from the script and the archive go through here on their way into summaries and fields,
  // so that one plan does not mix encodings.
  std::string Shown(std::string_view cp932) const { return Cp932ToDisplay(cp932, utf8_); }
  std::string Shown(const script::Position& position) const { return Shown(position.path); }

  // The reference points into plan and holds until the next Add, which may reallocate the vector;
  // Line and Finish therefore call Add once and finish their line before returning. The text
  // member stays CP932 for PrintPlan to convert, while the "text" field is already converted.
  PlanLine& Add(std::size_t number, const std::string& text, std::string command) {
    PlanLine line;
    line.line = number;
    line.text = text;
    line.command = std::move(command);
    // Reads line.command, since the parameter has been moved from by now.
    line.fields = {{"line", std::to_string(number)}, {"text", Json(Shown(text))}, {"command", Json(line.command)}};
    plan.push_back(std::move(line));
    return plan.back();
  }

  void Cd(PlanLine& line, const script::LineFacts& facts);
  void Dir(PlanLine& line, const script::LineFacts& facts);
  void Move(PlanLine& line, const script::LineFacts& facts);
  void Eudc(PlanLine& line, const script::LineFacts& facts);
  void Rd(PlanLine& line, const script::LineFacts& facts);
  void Del(PlanLine& line, const script::LineFacts& facts);
  void Exec(PlanLine& line, const script::LineFacts& facts);

  bool utf8_;
};

// Works in a fixed order: the common fields, then either a reason why the line does not run or the
// command's own method, then the note on uncertainty and the folder left current. A line that was
// not reached returns early and carries neither of the last two.
void Planner::Line(const script::LineFacts& facts, std::size_t stopped_at) {
  const std::optional<Command> command = facts.command;
  PlanLine& line = Add(facts.line, facts.text, command ? std::string(script::InfoOf(*command).keyword) : "");
  if (!facts.reached) {
    line.summary = "not reached: the run stopped at line " + std::to_string(stopped_at);
    line.fields.emplace_back("reached", "false");
    return;
  }
  if (facts.stop != script::LineStop::kRuns) {
    line.summary =
        "the run stops here: a word is missing (the operator gets an error box; no history line, no "
        "clean-up)";
    line.fields.emplace_back("stops", "true");
  } else if (!command) {
    line.summary = "does nothing (no command)";
  } else {
    // There is no default branch: a command without a case here would leave the summary empty.
    switch (*command) {
      case Command::kCd:
        Cd(line, facts);
        break;
      case Command::kDir:
        Dir(line, facts);
        break;
      case Command::kMove:
        Move(line, facts);
        break;
      case Command::kExec:
        Exec(line, facts);
        break;
      case Command::kRd:
        Rd(line, facts);
        break;
      case Command::kDel:
        Del(line, facts);
        break;
      case Command::kEudc:
        Eudc(line, facts);
        break;
    }
  }
  // Has to follow the switch, because the command methods assign the summary and would overwrite a
  // note added earlier.
  if (!facts.hangs.Certain()) {
    line.summary += " [not certain: hangs on " + HangsText(facts.hangs) + "]";
    line.fields.emplace_back("certain", "false");
  }
  line.fields.emplace_back("current", Json(Shown(facts.after)));
}

// Token 1 is the word after cd. The summary shows the folder after the line when the cd may
// succeed, and the folder before it when the script stays where it is.
void Planner::Cd(PlanLine& line, const script::LineFacts& facts) {
  const std::string& name = facts.tokens.GetAt(1);
  line.fields.emplace_back("folder", Json(Shown(name)));
  switch (facts.cd.result) {
    case FolderWalk::CdResult::kOutside:
      // No "changes" field here: the archive cannot tell whether a folder outside it exists, so a
      // missing key means that it is not known.
      line.summary = "current folder: " + Shown(facts.after) + " (if it exists)";
      return;
    case FolderWalk::CdResult::kNoFolder:
      line.summary = "stays in " + Shown(facts.before) + ": " +
                     (name.empty() ? "an empty folder name" : "the archive has no folder " + Shown(name) + " here");
      line.fields.emplace_back("changes", "false");
      return;
    case FolderWalk::CdResult::kEntered:
      break;
  }
  line.summary = "current folder: " + Shown(facts.after);
  line.fields.emplace_back("changes", "true");
}

// Goes from what is certain to what is not. A "removes" field is written just where the answer is
// false; otherwise the summary says "when it is empty" and the field is left out.
void Planner::Rd(PlanLine& line, const script::LineFacts& facts) {
  const script::RdFacts& rd = facts.rd;
  const std::string where = Shown(facts.before);
  line.fields.emplace_back("folder", Json(Shown(rd.name)));
  if (rd.name.empty()) {
    line.summary = "does nothing: an empty folder name";
    line.fields.emplace_back("removes", "false");
  } else if (rd.removes == false && !(rd.entry.present && rd.entry.is_folder)) {
    // A file of that name also counts as no folder, since the entry must be both present and a
    // folder.
    line.summary = "does nothing: the archive has no folder " + Shown(rd.name) + " here (in " + where + ")";
    line.fields.emplace_back("removes", "false");
  } else if (rd.removes == false) {
    line.summary = "leaves " + Shown(rd.name) + " (in " + where + "): it still holds " +
                   std::to_string(rd.entry.children) + (rd.entry.children == 1 ? " entry" : " entries");
    line.fields.emplace_back("removes", "false");
  } else {
    line.summary = "removes " + Shown(rd.name) + " (in " + where + ") when it is empty";
  }
}

// The "action" field is one of "fail", "nothing" or "remove". A refused name is tested first, so
// it is reported as a failure even when there is no target folder.
void Planner::Del(PlanLine& line, const script::LineFacts& facts) {
  const script::DelFacts& del = facts.del;
  const script::TargetFolder& target = facts.target;
  std::vector<std::string> paths;
  for (const auto& path : del.paths) paths.push_back(Shown(path));
  line.fields.emplace_back("file", Json(Shown(del.name)));
  std::string action;
  if (del.refused) {
    action = "fail";
    line.summary = "fails: " + Shown(del.name) +
                   " has a drive, a leading separator or a \"..\" piece; nothing is removed and the installer "
                   "reports the delete as failed";
  } else if (paths.empty()) {
    action = "nothing";
    // "yet" is added when no dir line has set a target so far; without it, a dir line ran but left
    // no folder.
    line.summary = "does nothing: no target folder" + std::string(target.set ? "" : " yet");
  } else {
    action = "remove";
    // More than one path means alternatives that depend on the machine, not several deletions.
    line.summary = "removes " + Joined(paths, " or ") + " when it is there (a folder there stays, reported as failed)";
    if (target.may_be_none) line.summary += "; nothing when neither drive holds the folder";
  }
  line.fields.emplace_back("action", Json(action));
  line.fields.emplace_back("paths", JsonArray(paths));
}

// The switch has three states: an unreadable word gives nullopt, which becomes null in JSON and
// not false.
void Planner::Eudc(PlanLine& line, const script::LineFacts& facts) {
  const std::optional<bool> on = script::ReadEudcSwitch(facts.tokens.GetAt(1));
  line.summary = !on   ? "does nothing (the word is neither true nor false)"
                 : *on ? "switches end-user-defined characters on"
                       : "switches end-user-defined characters off";
  line.fields.emplace_back("enable", !on ? "null" : *on ? "true" : "false");
}

// Fills depends with what the folder hangs on, and leaves it empty when the folder is fixed. The
// target must offer at least one folder, and two for kOptionalPart, as they are indexed without a
// check.
void Planner::Dir(PlanLine& line, const script::LineFacts& facts) {
  const script::DirFacts& dir = facts.dir;
  const script::TargetFolder& target = facts.target;
  const script::DirVariable* variable = dir.expression.variable;
  const std::vector<std::string>& folders = target.folders;  // CP932
  std::string depends;                                       // shown
  if (!variable) {
    if (target.relative) {
      depends =
          std::string(script::IsAbsolute(dir.expression.text) ? "on the drive of the current folder, "
                                                              : "relative to the current folder, ") +
          Shown(facts.before) +
          (facts.before.where == Where::kOutside ? "" : ", inside the temporary folder: what it receives stays there");
    }
  } else {
    const std::string rest = Shown(dir.expression.appended);
    // The first folder is the one found on the machine; the others are what stays in force when
    // none is found. An empty entry among them is printed by Joined as "no target folder".
    std::vector<std::string> previous;
    for (std::size_t i = 1; i < folders.size(); ++i) previous.push_back(Shown(folders[i]));
    switch (variable->kind) {
      case script::DirVariableKind::kFixed:
        break;
      case script::DirVariableKind::kOptionalPart:
        depends = Shown(folders[0]) + " or " + Shown(folders[1]) +
                  ", whichever exists (E: first); on neither drive: no target folder, and the moves "
                  "that follow delete their files";
        break;
      case script::DirVariableKind::kScreenFont:
        depends = std::string(script::kScreenFontPlaceholder) + rest +
                  " (the folder of the screen font registered under HKCU EUDC\\932)" +
                  "; none registered: " + Joined(previous, " or ");
        break;
      case script::DirVariableKind::kMaster:
        depends = std::string(script::kMasterPlaceholder) + " (named by " +
                  std::string(script::kSuiteConfigurationFile) + "); none named: " + Joined(previous, " or ") +
                  " (reported as a failure)";
        break;
    }
  }
  std::vector<std::string> shown;
  for (const auto& folder : folders) shown.push_back(Shown(folder));
  // With a variable, depends already names the folders and takes their place. Without one, the
  // folder comes first and depends follows in brackets.
  line.summary = "target folder: " + (depends.empty() || variable == nullptr ? shown.front() : depends);
  if (variable == nullptr && !depends.empty()) line.summary += " (" + depends + ")";
  // Tested before create, since a folder past the limit is not created whatever the third word
  // says.
  if (dir.past_limit) {
    line.summary += "; " + PastPathLimit(dir.length) + ": neither created nor usable";
  } else {
    line.summary += dir.create ? "; created when missing, and opened to everyone" : "; never created (a third word)";
  }
  // "folder" holds the alternatives as one text joined by " or ", "alternatives" the same names as
  // an array. "depends" is null for a fixed folder, so a tool can test it without reading the
  // text.
  line.fields.emplace_back("folder", Json(Joined(shown, " or ")));
  line.fields.emplace_back("alternatives", JsonArray(shown));
  line.fields.emplace_back("depends", depends.empty() ? "null" : Json(depends));
  line.fields.emplace_back("create", JsonBool(dir.create));
  line.fields.emplace_back("may_be_empty", JsonBool(target.may_be_none));
  line.fields.emplace_back("path_limit", JsonBool(dir.past_limit));
}

// First collects the source, the reason it may be missing and the possible destinations, then lets
// the decision choose the words. "action" ends as "delete", "nothing", "fail", "replace" or
// "place".
void Planner::Move(PlanLine& line, const script::LineFacts& facts) {
  const script::MoveFacts& move = facts.move;
  const script::TargetFolder& target = facts.target;
  const std::string source = Shown(facts.before) + "/" + Shown(move.name);
  line.fields.emplace_back("file", Json(source));
  std::string missing;
  if (!move.present) {
    // moved_at is the number of the earlier line that took the file away, and 0 when no line did.
    missing = move.entry.moved_at ? " (moved away by line " + std::to_string(move.entry.moved_at) + ")"
                                  : " (the archive holds no such file here)";
  }
  std::vector<std::string> destinations;
  for (const auto& destination : move.destinations) destinations.push_back(Shown(destination));
  // True just when this is the one possible outcome. If a move may fail or succeed depending on
  // the machine, the plan does not call it a failure and goes on to the last branch.
  const auto outcome_is = [&move](script::MoveOutcome outcome) {
    return move.outcomes.size() == 1 && move.outcomes.front() == outcome;
  };
  std::string action;
  switch (move.decision) {
    // A move without a usable target removes its file from the scratch folder. If the file is not
    // there, nothing happens, and it does not count as a failed move.
    case script::MoveDecision::kDelete:
      action = move.present ? "delete" : "nothing";
      line.summary = (move.present ? "deletes " + source : "does nothing: no " + source + missing) +
                     (!target.set ? " (no target folder yet)" : " (-nmxp on the legacy platform)");
      break;
    case script::MoveDecision::kPlace:
    case script::MoveDecision::kReplaceOnly: {
      const bool only_existing = move.decision == script::MoveDecision::kReplaceOnly;
      // The causes of failure are tested in turn and the first one found is reported: no source, a
      // destination too long, then a destination folder that is missing.
      if (!move.present) {
        action = "fail";
        // With kReplaceOnly a missing source matters just when the destination exists. The action
        // is "fail" either way, and the summary carries the condition.
        line.summary = "fails: no " + source + missing + "; the installer reports the move as failed" +
                       (only_existing ? " when " + Joined(destinations, " or ") + " exists, else does nothing" : "");
      } else if (move.past_limit) {
        // past_limit is the destination's length in characters, or 0 when it fits, so it serves as
        // both the test and the number shown.
        action = "fail";
        line.summary = source + " -> " + Joined(destinations, " or ") + " fails: the destination is " +
                       PastPathLimit(move.past_limit) + "; the installer reports the move as failed";
      } else if (outcome_is(script::MoveOutcome::kFailed)) {
        action = "fail";
        line.summary = source + " -> " + Joined(destinations, " or ") +
                       " fails: the destination's folder is not there at this point; the installer reports the move "
                       "as failed";
      } else {
        action = only_existing ? "replace" : "place";
        line.summary = source + " -> " + Joined(destinations, " or ") +
                       (only_existing ? ", only when that file exists already (else deleted)" : ", replacing") +
                       "; opened to everyone";
        // Tested before may_delete because it gives the more exact reason; one of the two notes is
        // enough.
        if (target.may_be_none) {
          line.summary += "; deleted when neither drive holds the folder";
        } else if (move.may_delete) {
          line.summary += "; deleted when the target folder is empty";
        }
      }
      break;
    }
  }
  line.fields.emplace_back("action", Json(action));
  line.fields.emplace_back("destinations", JsonArray(destinations));
}

// Tests the reasons a start can fail and words the first that applies: no program, a program path
// too long, a command line too long. The fields after the chain are written in each case, so a
// tool sees the program and its arguments even when the start fails.
void Planner::Exec(PlanLine& line, const script::LineFacts& facts) {
  const script::ExecFacts& exec = facts.exec;
  const std::string& program = exec.program;
  const std::string shown = Shown(program);
  if (program.empty()) {
    line.summary = "the start fails: no program";
  } else if (const std::size_t length = script::CharacterCount(program); length > kMaxPath) {
    // The limit itself is still allowed: a command line of 32766 characters is started, one of
    // 32767 is not.
    line.summary = "the start of " + shown + " fails: the program's path is " + PastPathLimit(length);
  } else if (exec.command_line > kMaxCommandLine) {
    line.summary = "the start of " + shown + " fails: the command line is " + std::to_string(exec.command_line) +
                   " characters long, past Windows' limit (" + std::to_string(kMaxCommandLine) + ")";
  } else {
    line.summary = "starts " + shown +
                   (script::IsAbsolute(program) ? "" : " (relative to " + Shown(facts.before) + ")") +
                   " with the command line \"" + Shown(exec.exec.arguments) + "\"" +
                   (exec.exec.hidden ? ", hidden" : "") + (exec.exec.wait ? ", and waits for it to end" : "");
  }
  line.fields.emplace_back("program", Json(shown));
  line.fields.emplace_back("arguments", Json(Shown(exec.exec.arguments)));
  line.fields.emplace_back("wait", JsonBool(exec.exec.wait));
  line.fields.emplace_back("hidden", JsonBool(exec.exec.hidden));
}

// Adds the line numbered 0, with no text and no command, for what happens after the script. A
// stopped_at of 0 means that the run got to its end; otherwise there is no clean-up to describe
// and no "current" field.
void Planner::Finish(const script::DryRunResult& run) {
  PlanLine& line = Add(0, "", "");
  if (run.stopped_at) {
    line.summary = "the run ended at line " + std::to_string(run.stopped_at) +
                   ": no history line; the scratch folder and what was not placed stay";
    line.fields.emplace_back("completes", "false");
    return;
  }
  // The clean-up works from the folder where the script ended, so a script that ends elsewhere
  // gets the extra note.
  line.summary =
      "then: the history line; \"" + std::string(platform::kScriptFileName) + "\" deleted in " + Shown(run.end) +
      " and \"" + platform::kScratchFolderName + "\" removed from its parent" +
      (run.end.InScratchFolder() ? "" : " (the script does not end in the scratch folder: that clean-up misses it)");
  line.fields.emplace_back("completes", "true");
  line.fields.emplace_back("current", Json(Shown(run.end)));
}

}  // namespace

// The dry run is complete before the first line is planned, so stopped_at is already known for the
// lines after the stop.
std::vector<PlanLine> PlanScript(std::string_view script, const std::vector<ScriptTreeEntry>& tree, bool legacy,
                                 bool utf8) {
  const script::DryRunResult run = script::DryRun(script, tree, legacy);
  Planner planner(utf8);
  for (const auto& facts : run.lines) planner.Line(facts, run.stopped_at);
  planner.Finish(run);
  // plan is a member and not a local variable, so without std::move it would be copied.
  return std::move(planner.plan);
}

void PrintPlan(const std::vector<PlanLine>& plan, std::ostream& out, bool utf8) {
  for (const auto& line : plan) {
    if (line.line > 0)
      out << line.line << ": " << Cp932ToDisplay(line.text, utf8) << "\n    " << line.summary << "\n";
    else
      out << "end\n    " << line.summary << "\n";
  }
}

// Values go out as stored, so the plan must have been made with utf8 for the output to be UTF-8.
void PrintPlanJson(const std::vector<PlanLine>& plan, std::ostream& out) {
  for (const auto& line : plan) {
    out << "{";
    bool first = true;
    for (const auto& [key, value] : line.fields) {
      // The closing line has no script text. The skip comes before first is cleared, so it cannot
      // leave a stray comma: {"line":0,"completes":true,...}.
      if (line.line == 0 && (key == "text" || key == "command")) continue;
      out << (first ? "" : ",") << Json(key) << ":" << value;
      first = false;
    }
    // The summary is not among the fields, because it can still change until Line returns; it is
    // added here as the last key.
    out << (first ? "" : ",") << "\"summary\":" << Json(line.summary) << "}\n";
  }
}

std::string Json(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    // Where char is signed, bytes from 0x80 up would be negative, pass the test below 0x20 and
    // index hex out of range. In UTF-8 the bytes of a multi-byte character are all 0x80 or above,
    // so testing single bytes cannot split one.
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
