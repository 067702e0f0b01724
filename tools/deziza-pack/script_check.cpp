#include "script_check.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "dir_variables.hpp"
#include "lha/path.hpp"
#include "platform/process_values.hpp"
#include "platform/string_list.hpp"
#include "platform/text_lines.hpp"
#include "script/tokens.hpp"
#include "script_paths.hpp"
#include "tools/host_text.hpp"

namespace deziza::tools {

const DirVariableInfo* NameDirVariable(std::string_view component) noexcept {
  for (const auto& info : kDirVariables) {
    if (script::IsKeyword(component, info.name)) return &info;
  }
  return nullptr;
}

namespace {

using Severity = ScriptDiagnostic::Severity;

// Command positions in script::kCommandKeywords.
enum : std::size_t { kCd, kDir, kMove, kEudc, kRd, kExec };

// "/" for "\" (by characters), then folded: how two spellings of one path
// compare on Windows.
std::string PathKey(std::string_view path) {
  std::string key;
  const auto parts = SplitPath(path);
  for (std::size_t i = 0; i < parts.size(); ++i) key += (i ? "/" : "") + parts[i];
  return Folded(key);
}

bool EndsInDotOrSpace(std::string_view component) {
  return component != "." && component != ".." && !component.empty() &&
         (component.back() == '.' || component.back() == ' ');
}

bool IsCommandWord(std::string_view word) {
  for (const auto keyword : script::kCommandKeywords) {
    if (script::IsKeyword(word, keyword)) return true;
  }
  return false;
}

std::string Quoted(std::string_view cp932) { return "\"" + Cp932ToDisplay(cp932) + "\""; }

std::string ParentKey(const std::string& key) {
  const auto slash = key.rfind('/');
  return slash == std::string::npos ? std::string() : key.substr(0, slash);
}

class Checker {
 public:
  explicit Checker(const std::vector<ScriptTreeEntry>& tree) {
    nodes_.emplace(std::string(), Node(true, ""));
    for (const auto& entry : tree) Add(entry.path, entry.is_folder);
  }

  void Line(std::size_t number, const std::string& text);
  void Finish(std::size_t lines);

  std::vector<ScriptDiagnostic> diagnostics;

 private:
  struct Node {
    Node(bool folder, std::string archive_path) : is_folder(folder), path(std::move(archive_path)) {}
    bool is_folder = false;
    std::string path;  // as the archive spells it
    bool present = true;
    std::size_t children = 0;  // present entries directly inside
    std::vector<std::string> child_keys;
    std::size_t moved_at = 0;  // the line that moved it away
  };
  enum class Where { kArchive, kTemp, kUnknown };
  struct Place {
    Where where = Where::kUnknown;
    std::string key;  // kArchive: folded path from the archive's root
  };

  void Add(const std::string& path, bool is_folder) {
    std::string key = Folded(path);
    while (!key.empty() && key.back() == '/') key.pop_back();
    auto [it, added] = nodes_.emplace(key, Node(is_folder, path));
    if (!added) {
      it->second.is_folder = it->second.is_folder || is_folder;
      return;
    }
    order_.push_back(key);
    if (key.empty()) return;
    const std::string parent = ParentKey(key);
    const auto slash = path.rfind('/');
    Add(slash == std::string::npos ? std::string() : path.substr(0, slash), true);
    Node& parent_node = nodes_.at(parent);
    ++parent_node.children;
    parent_node.child_keys.push_back(key);
  }

  void Report(Severity severity, std::string text, bool stops = false) {
    diagnostics.push_back({line_, severity, stops, std::move(text)});
  }
  void Error(std::string text) { Report(Severity::kError, std::move(text)); }
  void Warning(std::string text) { Report(Severity::kWarning, std::move(text)); }

  // Token 2 of a command that needs it: its absence stops the installer.
  bool Required(const platform::StringList& tokens, const char* what) {
    if (tokens.GetSize() >= 2) return true;
    Report(Severity::kError, Quoted(tokens.GetAt(0)) + " without " + what + ": the installer stops here", true);
    return false;
  }

  // A name of cd, move or rd: not empty, and read by Windows as written.
  bool NameReadable(const std::string& keyword, const std::string& name, const char* what) {
    if (name.empty()) {
      Error("two spaces after " + Quoted(keyword) + ": the installer reads an empty " + what);
      return false;
    }
    for (const auto& part : SplitPath(name)) {
      if (EndsInDotOrSpace(part)) {
        Error(Quoted(name) + ": Windows drops the " + (part.back() == '.' ? "dot" : "space") + " at the end of " +
              Quoted(part) + ", so the installer does not work on the name as written");
        break;
      }
    }
    return true;
  }

  std::string Shown(const std::string& key) const {
    if (key.empty()) return "the scratch folder";
    return Quoted(nodes_.at(key).path);
  }
  std::string ShownHere() const {
    if (where_ == Where::kTemp) return "the temporary folder";
    return current_.empty() ? Shown(current_) : "folder " + Shown(current_);
  }

  Place Resolve(std::string_view name) const {
    if (where_ == Where::kUnknown || IsAbsolute(name)) return {};
    std::vector<std::string> path;  // from the temporary folder
    if (where_ == Where::kArchive) {
      path.emplace_back("DUVEREV");
      for (const auto& part : SplitPath(current_))
        if (!part.empty()) path.push_back(part);
    }
    for (auto part : SplitPath(name)) {
      while (EndsInDotOrSpace(part)) part.pop_back();
      if (part.empty() || part == ".") continue;
      if (part == "..") {
        if (path.empty()) return {};
        path.pop_back();
        continue;
      }
      path.push_back(Folded(part));
    }
    if (path.empty()) return {Where::kTemp, {}};
    if (path.front() != "DUVEREV") return {};
    std::string key;
    for (std::size_t i = 1; i < path.size(); ++i) key += (i > 1 ? "/" : "") + path[i];
    return {Where::kArchive, key};
  }

  Node* Find(const Place& place) {
    const auto it = nodes_.find(place.key);
    return it == nodes_.end() ? nullptr : &it->second;
  }

  void Remove(const std::string& key) {
    Node& node = nodes_.at(key);
    if (!node.present) return;
    if (node.children > 0) {
      // A folder moved away whole: what is in it goes with it.
      for (const auto& child : node.child_keys) {
        Remove(child);
      }
    }
    node.present = false;
    node.moved_at = line_;
    --nodes_.at(ParentKey(key)).children;
  }

  void Cd(const platform::StringList& tokens);
  void Rd(const platform::StringList& tokens);
  void Move(const platform::StringList& tokens);
  void Dir(const platform::StringList& tokens);
  void Exec(const platform::StringList& tokens);

  std::unordered_map<std::string, Node> nodes_;  // by folded path; "" is the root
  std::vector<std::string> order_;               // archive order
  std::size_t line_ = 0;
  Where where_ = Where::kArchive;
  std::string current_;  // kArchive: folded path of the current folder
  bool lost_ = false;    // a name could not be followed: the whole-script checks are off
  // The folders the target folder may be on some machine; empty before any
  // dir line (a move then deletes its file).
  std::vector<std::string> targets_;
  bool target_set_ = false;
  std::unordered_set<std::string> placed_;  // PathKey of every destination a move may place a file at
};

void Checker::Line(std::size_t number, const std::string& text) {
  line_ = number;
  platform::StringList tokens;
  script::SplitTokens(text, " ", tokens);
  if (tokens.IsEmpty()) {
    Report(Severity::kError, "empty line: the installer stops here", true);
    return;
  }
  const std::size_t command = script::NameCommand(tokens);
  const std::string& word = tokens.GetAt(0);
  if (command == script::kNoCommand) {
    const auto tab = word.find('\t');
    if (word.empty()) {
      Warning("the line starts with a space: the installer ignores it");
    } else if (tab != std::string::npos && IsCommandWord(std::string_view(word).substr(0, tab))) {
      Warning("a tab where a space was meant: the installer reads " + Quoted(word) +
              " as one word and ignores the line");
    } else {
      Warning("unknown command " + Quoted(word) + ": the installer ignores the line");
    }
    return;
  }
  switch (command) {
    case kCd:
      Cd(tokens);
      break;
    case kDir:
      Dir(tokens);
      break;
    case kMove:
      Move(tokens);
      break;
    case kRd:
      Rd(tokens);
      break;
    case kExec:
      Exec(tokens);
      break;
    case kEudc:
      if (Required(tokens, "true or false") && !script::IsKeyword(tokens.GetAt(1), "true") &&
          !script::IsKeyword(tokens.GetAt(1), "false") && !tokens.GetAt(1).empty())
        Warning(Quoted(tokens.GetAt(1)) + " is neither true nor false: the installer does nothing");
      break;
  }
  // Words left empty by doubled spaces, where the command's own check has not
  // said it already.
  const std::size_t first_unsaid = command == kDir ? 3 : (command == kEudc ? 1 : 2);
  for (std::size_t i = first_unsaid; i < tokens.GetSize(); ++i) {
    if (tokens.GetAt(i).empty()) {
      Warning("two spaces in a row: the installer reads an empty word " + std::to_string(i + 1) + " there");
      break;
    }
  }
  if (text.find('\t') != std::string::npos)
    Warning("a tab in the line: the installer takes it as part of a word, not as a separator");
}

void Checker::Cd(const platform::StringList& tokens) {
  if (!Required(tokens, "a folder")) return;
  const std::string& name = tokens.GetAt(1);
  if (!NameReadable(tokens.GetAt(0), name, "folder name and stays where it is")) return;
  const Place place = Resolve(name);
  if (place.where == Where::kUnknown) {
    where_ = Where::kUnknown;
    lost_ = true;
    return;
  }
  if (place.where == Where::kTemp) {
    where_ = Where::kTemp;
    return;
  }
  const Node* node = Find(place);
  if (!node || !node->present || !node->is_folder) {
    Error("cd: no folder " + Quoted(name) + " in the archive at this point: the installer stays in " + ShownHere());
    return;
  }
  where_ = Where::kArchive;
  current_ = place.key;
}

void Checker::Rd(const platform::StringList& tokens) {
  if (!Required(tokens, "a folder")) return;
  const std::string& name = tokens.GetAt(1);
  if (!NameReadable(tokens.GetAt(0), name, "folder name")) return;
  const Place place = Resolve(name);
  if (place.where != Where::kArchive || place.key.empty()) return;
  Node* node = Find(place);
  if (!node || !node->present || !node->is_folder) {
    Error("rd: no folder " + Quoted(name) + " in the archive at this point (in " + ShownHere() + ")");
    return;
  }
  if (node->children > 0) {
    Warning("rd " + Quoted(name) + ": the folder still holds " + std::to_string(node->children) + " entr" +
            (node->children == 1 ? "y" : "ies") + "; the installer cannot remove it");
    return;
  }
  Remove(place.key);
}

void Checker::Move(const platform::StringList& tokens) {
  if (!Required(tokens, "a file name")) return;
  const std::string& name = tokens.GetAt(1);
  if (!NameReadable(tokens.GetAt(0), name, "file name and reports the move as failed")) return;
  if (tokens.GetSize() >= 3) {
    const std::string& flag = tokens.GetAt(2);
    if (!flag.empty() && !script::IsKeyword(flag, "-nmxp") && !script::IsKeyword(flag, "-nmne"))
      Warning(Quoted(flag) + " is no flag of move (-nmxp, -nmne): the installer ignores it");
  }
  const Place place = Resolve(name);
  if (place.where != Where::kArchive) {
    lost_ = true;  // a file outside the archive: nothing to follow
    return;
  }
  const Node* node = Find(place);
  if (!node || !node->present || place.key.empty()) {
    // Without a target folder the installer only deletes, silently.
    const std::string outcome = target_set_ ? "the installer reports the move as failed" : "the installer does nothing";
    if (node && node->moved_at)
      Error("move: " + Quoted(name) + " was moved away by line " + std::to_string(node->moved_at) + ": " + outcome);
    else
      Error("move: no file " + Quoted(name) + " in the archive at this point (in " + ShownHere() + "): " + outcome);
    return;
  }
  Remove(place.key);
  // The destination is the target folder + "/" + the name as written.
  const auto parts = SplitPath(name);
  std::string sub_folder;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    if (parts[i].empty() || parts[i] == ".") continue;
    sub_folder += (sub_folder.empty() ? "" : "/") + parts[i];
  }
  if (!sub_folder.empty())
    Warning("move " + Quoted(name) + ": the installer places it in the sub-folder " + Quoted(sub_folder) +
            " of the target folder, which must exist already");
  if (!target_set_) {
    Warning("move before any dir line: the installer deletes " + Quoted(name) + " instead of placing it");
    return;
  }
  for (const auto& target : targets_) placed_.insert(PathKey(target + "/" + name));
}

void Checker::Dir(const platform::StringList& tokens) {
  if (tokens.GetSize() < 2) {
    Report(Severity::kError, "dir without a folder: the installer stops here", true);
    return;
  }
  const std::string& expression = tokens.GetAt(1);
  if (expression.empty()) {
    Report(Severity::kError, "two spaces after dir: the installer reads an empty folder and stops here", true);
    return;
  }
  if (tokens.GetSize() >= 3 && tokens.GetAt(2).empty())
    Warning("two spaces after the folder: the installer reads an empty third word and so does not create the folder");
  platform::StringList components;
  script::SplitTokens(expression, "/", components);
  const std::string& first = components.GetAt(0);
  const DirVariableInfo* variable = NameDirVariable(first);
  if (!variable && !first.empty() && first[0] == '%')
    Warning(Quoted(first) + " is no variable: the installer takes " + Quoted(expression) +
            " as a folder relative to the current folder");
  std::string rest;
  if (variable && variable->appends) {
    for (std::size_t i = 1; i < components.GetSize(); ++i) rest += "/" + components.GetAt(i);
  }
  std::vector<std::string> folders;
  switch (variable ? variable->variable : DirVariable::kNone) {
    case DirVariable::kNone:
      folders = {expression};
      break;
    case DirVariable::kVoriv32:
      folders = {std::string(platform::kModernProgramRoot), std::string(platform::kLegacyProgramRoot)};
      break;
    case DirVariable::kFont:
      folders = {std::string(kFontFolder)};
      break;
    case DirVariable::kFldlink:
      folders = {std::string(platform::kModernFieldHostFolder), std::string(platform::kLegacyFieldHostFolder)};
      break;
    case DirVariable::kZiviruze:
    case DirVariable::kRoraredaro:
    case DirVariable::kZazurover:
      folders = {"E:/" + std::string(variable->e_folder), "D:/" + std::string(variable->e_folder)};
      break;
    case DirVariable::kScrfont:
    case DirVariable::kMast:
      // Found on the machine, or the target folder as it was.
      folders = targets_;
      folders.emplace_back("?");
      break;
  }
  targets_.clear();
  for (const auto& folder : folders) targets_.push_back(folder + rest);
  target_set_ = true;
}

void Checker::Exec(const platform::StringList& tokens) {
  if (tokens.GetSize() < 2) {
    Warning("exec without a program: the installer reports the start as failed");
    return;
  }
  if (tokens.GetAt(1).empty()) {
    Warning("two spaces after \"exec\": the installer reads an empty program and reports the start as failed");
    return;
  }
  const std::string& program = tokens.GetAt(1);
  if (program.find("%voriv32") != std::string::npos) return;
  const std::string key = PathKey(program);
  if (key.find("%VORIV32") != std::string::npos) {
    Warning("exec replaces only \"%voriv32\" in lower case: the installer starts " + Quoted(program) + " as written");
    return;
  }
  if (placed_.count(key)) return;
  for (const auto root : {platform::kModernProgramRoot, platform::kLegacyProgramRoot}) {
    const std::string prefix = PathKey(std::string(root) + "/");
    if (key.compare(0, prefix.size(), prefix) == 0) return;
  }
  if (!IsAbsolute(program)) {
    const Place place = Resolve(program);
    if (place.where == Where::kUnknown) return;
    if (const Node* node = Find(place); node && node->present && !node->is_folder) return;
  }
  Warning("exec " + Quoted(program) + ": neither a file this script places nor under %voriv32");
}

void Checker::Finish(std::size_t lines) {
  line_ = lines;
  if (lines > 0 && (where_ != Where::kArchive || !current_.empty())) {
    Warning("the script ends in " +
            (where_ == Where::kUnknown ? std::string("a folder outside the archive") : ShownHere()) +
            ", not in the scratch folder: the installer's clean-up cannot remove the scratch folder");
  }
  if (lost_) return;
  line_ = 0;
  std::vector<const Node*> left;
  for (const auto& key : order_) {
    const Node& node = nodes_.at(key);
    if (node.present && !key.empty() && key != "COMMANDS" && (!node.is_folder || ParentKey(key).empty()))
      left.push_back(&node);
  }
  std::sort(left.begin(), left.end(), [](const Node* a, const Node* b) {
    return a->is_folder != b->is_folder ? b->is_folder : a->path < b->path;
  });
  for (const Node* node : left) {
    if (node->is_folder)
      Warning("folder " + Quoted(node->path) + " is never removed by rd: the scratch folder stays behind");
    else
      Warning("no move places " + Quoted(node->path));
  }
}

}  // namespace

std::vector<ScriptDiagnostic> CheckScript(std::string_view script, const std::vector<ScriptTreeEntry>& tree) {
  Checker checker(tree);
  const std::vector<std::string> lines = platform::SplitTextLines(script);
  for (std::size_t i = 0; i < lines.size(); ++i) checker.Line(i + 1, lines[i]);
  checker.Finish(lines.size());
  return std::move(checker.diagnostics);
}

std::string FormatDiagnostic(const ScriptDiagnostic& diagnostic) {
  std::string text = "commands:";
  if (diagnostic.line > 0) text += std::to_string(diagnostic.line) + ":";
  text += diagnostic.severity == ScriptDiagnostic::Severity::kError ? " error: " : " warning: ";
  return text + diagnostic.text;
}

std::size_t CountErrors(const std::vector<ScriptDiagnostic>& diagnostics) {
  std::size_t errors = 0;
  for (const auto& d : diagnostics) errors += d.severity == ScriptDiagnostic::Severity::kError;
  return errors;
}

}  // namespace deziza::tools
