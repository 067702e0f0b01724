#include "plan.hpp"

#include <ostream>
#include <unordered_set>

#include "dir_variables.hpp"
#include "platform/process_values.hpp"
#include "platform/string_list.hpp"
#include "platform/text_lines.hpp"
#include "script/tokens.hpp"
#include "script_paths.hpp"
#include "tools/host_text.hpp"

namespace deziza::tools {
namespace {

// Command positions in script::kCommandKeywords.
enum : std::size_t { kCd, kDir, kMove, kEudc, kRd, kExec };

constexpr std::string_view kTemporaryFolder = "%TEMP%";

std::string Json(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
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

std::string JsonBool(bool value) { return value ? "true" : "false"; }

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

class Planner {
 public:
  Planner(const std::vector<ScriptTreeEntry>& tree, bool legacy, bool utf8) : legacy_(legacy), utf8_(utf8) {
    for (const auto& entry : tree) {
      // Every folder on the way to an entry is a folder of the archive.
      const auto parts = SplitPath(entry.path);
      std::string key;
      for (std::size_t i = 0; i < parts.size(); ++i) {
        if (parts[i].empty()) continue;
        key += (key.empty() ? "" : "/") + Folded(parts[i]);
        if (i + 1 < parts.size() || entry.is_folder) folders_.insert(key);
      }
    }
  }

  void Line(std::size_t number, const std::string& text);
  void Finish();

  std::vector<PlanLine> plan;

 private:
  std::string Shown(std::string_view cp932) const { return Cp932ToDisplay(cp932, utf8_); }

  std::string ProgramRoot() const {
    return std::string(legacy_ ? platform::kLegacyProgramRoot : platform::kModernProgramRoot);
  }
  std::string FieldHostFolder() const {
    return std::string(legacy_ ? platform::kLegacyFieldHostFolder : platform::kModernFieldHostFolder);
  }
  // The current folder for people: "%TEMP%/Duverev/voriv32".
  const std::string& Current() {
    if (!known_) return current_;
    if (shown_parts_ != parts_) {
      shown_current_ = std::string(kTemporaryFolder);
      for (const auto& part : parts_) shown_current_ += "/" + Shown(part);
      shown_parts_ = parts_;
    }
    return shown_current_;
  }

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
  void Exec(PlanLine& line, const platform::StringList& tokens);

  bool legacy_;
  bool utf8_;
  std::unordered_set<std::string> folders_;  // folded paths of the archive's folders, from its root
  std::unordered_set<std::string> removed_;  // those an rd line removed
  // The current folder: parts_ from the temporary folder while known_, else
  // the text current_ (a cd to an absolute folder).
  bool known_ = true;
  std::vector<std::string> parts_{"Duverev"};
  std::string current_;
  std::vector<std::string> shown_parts_;  // what shown_current_ shows
  std::string shown_current_;
  // The target folder: each folder it may be; empty before any dir line.
  std::vector<std::string> targets_;
  bool target_may_be_empty_ = false;
  std::size_t stopped_at_ = 0;
};

void Planner::Line(std::size_t number, const std::string& text) {
  platform::StringList tokens;
  script::SplitTokens(text, " ", tokens);
  const std::size_t command = tokens.IsEmpty() ? script::kNoCommand : script::NameCommand(tokens);
  PlanLine& line =
      Add(number, text, command == script::kNoCommand ? "" : std::string(script::kCommandKeywords[command]));
  if (stopped_at_) {
    line.summary = "not reached: the run stopped at line " + std::to_string(stopped_at_);
    line.fields.emplace_back("reached", "false");
    return;
  }
  // Lines on which the installer stops: no keyword, or a command without
  // the word it needs.
  const bool stops = tokens.IsEmpty() || (tokens.GetSize() < 2 && command != script::kNoCommand && command != kExec) ||
                     (command == kDir && tokens.GetAt(1).empty());
  if (stops) {
    stopped_at_ = number;
    line.summary =
        "the run stops here: a word is missing (the operator gets an error box; no history line, no "
        "clean-up)";
    line.fields.emplace_back("stops", "true");
  } else {
    switch (command) {
      case kCd:
        Cd(line, tokens.GetAt(1));
        break;
      case kDir:
        Dir(line, tokens);
        break;
      case kMove:
        Move(line, tokens);
        break;
      case kExec:
        Exec(line, tokens);
        break;
      case kRd:
        line.summary = "removes " + Shown(tokens.GetAt(1)) + " (in " + Current() + ") when it is empty";
        line.fields.emplace_back("folder", Json(Shown(tokens.GetAt(1))));
        if (known_) {
          auto parts = parts_;
          for (const auto& part : SplitPath(tokens.GetAt(1))) {
            if (part == "..") {
              if (!parts.empty()) parts.pop_back();
            } else if (!part.empty() && part != ".") {
              parts.push_back(part);
            }
          }
          std::string key;
          for (std::size_t i = 1; i < parts.size(); ++i) key += (i > 1 ? "/" : "") + Folded(parts[i]);
          if (!key.empty()) removed_.insert(key);
        }
        break;
      case kEudc: {
        const std::string& word = tokens.GetAt(1);
        const bool on = script::IsKeyword(word, "true"), off = script::IsKeyword(word, "false");
        line.summary = on    ? "switches end-user-defined characters on"
                       : off ? "switches end-user-defined characters off"
                             : "does nothing (the word is neither true nor false)";
        line.fields.emplace_back("enable", on ? "true" : off ? "false" : "null");
        break;
      }
      default:
        line.summary = "does nothing (no command)";
        break;
    }
  }
  line.fields.emplace_back("current", Json(Current()));
}

void Planner::Cd(PlanLine& line, const std::string& name) {
  line.fields.emplace_back("folder", Json(Shown(name)));
  if (IsAbsolute(name)) {
    known_ = false;
    current_ = Shown(name);
    line.summary = "current folder: " + current_ + " (if it exists)";
    return;
  }
  if (!known_) {
    current_ += "/" + Shown(name);
    line.summary = "current folder: " + current_ + " (if it exists)";
    return;
  }
  auto parts = parts_;
  for (const auto& part : SplitPath(name)) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (parts.empty()) {
        known_ = false;
        current_ = std::string(kTemporaryFolder) + "/..";
        line.summary = "current folder: the parent of the temporary folder";
        return;
      }
      parts.pop_back();
    } else {
      parts.push_back(part);
    }
  }
  // Inside the scratch folder the archive tells whether the folder is there.
  if (parts.size() > 1 && Folded(parts[0]) == "DUVEREV") {
    std::string key;
    for (std::size_t i = 1; i < parts.size(); ++i) key += (i > 1 ? "/" : "") + Folded(parts[i]);
    if (!folders_.count(key) || removed_.count(key)) {
      line.summary = "stays in " + Current() + ": the archive has no folder " + Shown(name) + " here";
      line.fields.emplace_back("changes", "false");
      return;
    }
  }
  parts_ = std::move(parts);
  line.summary = "current folder: " + Current();
  line.fields.emplace_back("changes", "true");
}

void Planner::Dir(PlanLine& line, const platform::StringList& tokens) {
  const std::string& expression = tokens.GetAt(1);
  platform::StringList components;
  script::SplitTokens(expression, "/", components);
  const DirVariableInfo* variable = NameDirVariable(components.GetAt(0));
  std::string rest;
  if (variable && variable->appends) {
    for (std::size_t i = 1; i < components.GetSize(); ++i) rest += "/" + components.GetAt(i);
  }
  rest = Shown(rest);
  std::vector<std::string> folders;
  std::string depends;
  bool may_be_empty = false;
  const std::vector<std::string> previous = targets_.empty() ? std::vector<std::string>{""} : targets_;
  switch (variable ? variable->variable : DirVariable::kNone) {
    case DirVariable::kNone:
      folders = {Shown(expression)};
      if (!IsAbsolute(expression)) depends = "relative to the current folder, " + Current();
      break;
    case DirVariable::kVoriv32:
      folders = {ProgramRoot() + rest};
      break;
    case DirVariable::kFont:
      folders = {std::string(kFontFolder)};
      break;
    case DirVariable::kFldlink:
      folders = {FieldHostFolder() + rest};
      break;
    case DirVariable::kZiviruze:
    case DirVariable::kRoraredaro:
    case DirVariable::kZazurover: {
      const std::string e = "E:/" + std::string(variable->e_folder) + rest;
      const std::string d = "D:/" + std::string(variable->e_folder) + rest;
      folders = {e, d};
      may_be_empty = true;
      depends = e + " or " + d +
                ", whichever exists (E: first); on neither drive: no target folder, and the moves "
                "that follow delete their files";
      break;
    }
    case DirVariable::kScrfont:
      folders = {"<screen font folder>" + rest};
      for (const auto& p : previous) folders.push_back(p + rest);
      depends = "<screen font folder>" + rest + " (the folder of the screen font registered under HKCU EUDC\\932)" +
                "; none registered: " + Joined(std::vector<std::string>(folders.begin() + 1, folders.end()), " or ");
      break;
    case DirVariable::kMast:
      folders = {"<master folder>"};
      folders.insert(folders.end(), previous.begin(), previous.end());
      depends = "<master folder> (named by c:/$$$/sys/r-config.sys); none named: " +
                Joined(std::vector<std::string>(folders.begin() + 1, folders.end()), " or ") +
                " (reported as a failure)";
      break;
  }
  targets_ = folders;
  target_may_be_empty_ = may_be_empty;
  const bool create = tokens.GetSize() < 3;
  line.summary = "target folder: " + (depends.empty() || variable == nullptr ? folders.front() : depends);
  if (variable == nullptr && !depends.empty()) line.summary += " (" + depends + ")";
  line.summary += create ? "; created when missing, and opened to everyone" : "; never created (a third word)";
  line.fields.emplace_back("folder", Json(Joined(folders, " or ")));
  line.fields.emplace_back("alternatives", JsonArray(folders));
  line.fields.emplace_back("depends", depends.empty() ? "null" : Json(depends));
  line.fields.emplace_back("create", JsonBool(create));
  line.fields.emplace_back("may_be_empty", JsonBool(may_be_empty));
}

void Planner::Move(PlanLine& line, const platform::StringList& tokens) {
  const std::string& name = tokens.GetAt(1);
  const std::string flag = tokens.GetSize() >= 3 ? tokens.GetAt(2) : std::string();
  const std::string source = Current() + "/" + Shown(name);
  line.fields.emplace_back("file", Json(source));
  std::vector<std::string> destinations;
  std::string action;
  if (targets_.empty()) {
    action = "delete";
    line.summary = "deletes " + source + " (no target folder yet)";
  } else if (legacy_ && script::IsKeyword(flag, "-nmxp")) {
    action = "delete";
    line.summary = "deletes " + source + " (-nmxp on the legacy platform)";
  } else {
    // An empty target folder (no master folder, no earlier dir) deletes.
    bool may_delete = target_may_be_empty_;
    for (const auto& target : targets_) {
      if (target.empty()) {
        may_delete = true;
      } else {
        destinations.push_back(target + "/" + Shown(name));
      }
    }
    const bool only_existing = script::IsKeyword(flag, "-nmne");
    action = only_existing ? "replace" : "place";
    line.summary = source + " -> " + Joined(destinations, " or ") +
                   (only_existing ? ", only when that file exists already (else deleted)" : ", replacing") +
                   "; opened to everyone";
    if (target_may_be_empty_) {
      line.summary += "; deleted when neither drive holds the folder";
    } else if (may_delete) {
      line.summary += "; deleted when the target folder is empty";
    }
  }
  line.fields.emplace_back("action", Json(action));
  line.fields.emplace_back("destinations", JsonArray(destinations));
}

void Planner::Exec(PlanLine& line, const platform::StringList& tokens) {
  std::string program = tokens.GetSize() >= 2 ? tokens.GetAt(1) : std::string();
  // Case-sensitive, anywhere in the token, left to right.
  const std::string root = ProgramRoot();
  for (std::size_t at = program.find("%voriv32"); at != std::string::npos;
       at = program.find("%voriv32", at + root.size())) {
    program.replace(at, 8, root);
  }
  std::string arguments;
  bool wait = false, hidden = false;
  for (std::size_t i = 2; i < tokens.GetSize(); ++i) {
    const std::string& token = tokens.GetAt(i);
    if (script::IsKeyword(token, "-w")) {
      wait = true;
    } else if (script::IsKeyword(token, "-h")) {
      hidden = true;
    }
    arguments += " " + token;
  }
  const std::string shown = Shown(program);
  if (program.empty()) {
    line.summary = "the start fails: no program";
  } else {
    line.summary = "starts " + shown + (IsAbsolute(program) ? "" : " (relative to " + Current() + ")") +
                   " with the command line \"" + Shown(arguments) + "\"" + (hidden ? ", hidden" : "") +
                   (wait ? ", and waits for it to end" : "");
  }
  line.fields.emplace_back("program", Json(shown));
  line.fields.emplace_back("arguments", Json(Shown(arguments)));
  line.fields.emplace_back("wait", JsonBool(wait));
  line.fields.emplace_back("hidden", JsonBool(hidden));
}

void Planner::Finish() {
  PlanLine& line = Add(0, "", "");
  if (stopped_at_) {
    line.summary = "the run ended at line " + std::to_string(stopped_at_) +
                   ": no history line; the scratch folder and what was not placed stay";
    line.fields.emplace_back("completes", "false");
    return;
  }
  const bool in_scratch = known_ && parts_.size() == 1;
  line.summary = "then: the history line; \"commands\" deleted in " + Current() +
                 " and \"Duverev\" removed from its parent" +
                 (in_scratch ? "" : " (the script does not end in the scratch folder: that clean-up misses it)");
  line.fields.emplace_back("completes", "true");
  line.fields.emplace_back("current", Json(Current()));
}

}  // namespace

std::vector<PlanLine> PlanScript(std::string_view script, const std::vector<ScriptTreeEntry>& tree, bool legacy,
                                 bool utf8) {
  Planner planner(tree, legacy, utf8);
  const std::vector<std::string> lines = platform::SplitTextLines(script);
  for (std::size_t i = 0; i < lines.size(); ++i) planner.Line(i + 1, lines[i]);
  planner.Finish();
  return std::move(planner.plan);
}

void PrintPlan(const std::vector<PlanLine>& plan, std::ostream& out) {
  for (const auto& line : plan) {
    if (line.line > 0)
      out << line.line << ": " << Cp932ToDisplay(line.text) << "\n    " << line.summary << "\n";
    else
      out << "end\n    " << line.summary << "\n";
  }
}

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

}  // namespace deziza::tools
