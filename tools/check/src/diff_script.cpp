/*
 * Builds an update script as one string from lists of path components. WriteUpdateScript groups
 * the files by folder, takes each folder's dir expression from TargetFolder and the cd steps from
 * RelativeFolder, and appends lines in the order they have to run, since each line acts on the
 * folders set by those before it. FolderRemovable goes through the same TargetFolder, so an rd
 * names the folder that the dir lines used. InstallRootProblem cuts an expression at "/" alone,
 * which is why NormalizedExpression comes first.
 */
#include "tools/diff_script.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "script/dir_variables.hpp"
#include "script/folder_walk.hpp"
#include "script/line_model.hpp"
#include "tools/error.hpp"
#include "tools/host_text.hpp"
#include "tools/name_rules.hpp"

namespace deziza::tools {
namespace {

using Components = std::vector<std::string>;

// The first "/"-component of a folder expression, as dir reads it.
std::string FirstComponent(const std::string& expression) { return expression.substr(0, expression.find('/')); }

// Takes the half-open range [from, to): {"a","b","c"} from 1 to 3 gives "b/c", and an empty range
// gives "".
std::string Joined(const Components& parts, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to; ++i) out += (i > from ? "/" : "") + parts[i];
  return out;
}

// A line of command with its operand, the keyword as the command table
// spells it.
std::string ScriptLine(script::Command command, const std::string& operand) {
  return std::string(script::InfoOf(command).keyword) + " " + operand;
}

// The cd operand from one folder of the scratch folder to another: up with
// "../", then down, in one line ("../", "../../x/y", "x/y").
std::string RelativeFolder(const Components& from, const Components& to) {
  // Skips the leading folders both paths share, compared byte for byte. From {a,b} to {a,c,d} one
  // is shared, so one "../" and then "c/d" give "../c/d".
  std::size_t common = 0;
  while (common < from.size() && common < to.size() && from[common] == to[common]) ++common;
  std::string out;
  for (std::size_t i = common; i < from.size(); ++i) out += "../";
  return out + Joined(to, common, to.size());
}

}  // namespace

std::string NormalizedExpression(const std::string& expression) {
  const auto parts = script::SplitPath(expression);
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // An empty first component is kept, so a leading "/" survives: "/a//b/" becomes "/a/b".
    if (parts[i].empty() && i > 0) continue;
    out += (i > 0 ? "/" : "") + parts[i];
  }
  // "C:" without the slash would mean the current folder of that drive, not its root.
  if (out.size() == 2 && out[1] == ':') out += '/';
  return out;
}

std::optional<std::string> InstallRootProblem(const std::string& expression) {
  if (expression.empty()) return "an empty folder";
  for (const char c : expression) {
    if (c == ' ') return "a space cannot be in a script word (it ends the word)";
    // The cast matters where char is signed: CP932 bytes from 0x80 up would be negative and be
    // refused as control characters.
    if (static_cast<unsigned char>(c) < 0x20) return "a control character cannot be in a script word";
  }
  const std::string first = FirstComponent(expression);
  if (const script::DirVariable* variable = script::ReadDirExpression(expression).variable) {
    // The first component is shorter than the whole expression just when something follows the
    // variable.
    if (!variable->appends && first.size() != expression.size())
      return std::string(variable->name) + " takes no sub-folders (the installer uses its folder alone)";
    return std::nullopt;
  }
  // The whole first component must be a letter and a colon: "C:/x" passes, "C:x" does not.
  const bool drive = first.size() == 2 && first[1] == ':' &&
                     ((first[0] >= 'A' && first[0] <= 'Z') || (first[0] >= 'a' && first[0] <= 'z'));
  if (drive) return std::nullopt;
  std::string names;
  for (const auto& info : script::kDirVariables) names += (names.empty() ? "" : ", ") + std::string(info.name);
  return "neither a variable of dir (" + names + ") nor a folder with a drive letter (C:/...)";
}

std::string TargetFolder(const Components& folder, const InstallRoots& roots) {
  std::string expression = roots.root;
  std::size_t from = 0;
  if (!folder.empty()) {
    // Names are compared folded, and the first match wins. Its expression stands for the top
    // folder itself, so from = 1 drops that name: {"Ziviruze","bin"} sent to "%ziviruze" gives
    // "%ziviruze/bin".
    const std::string top = Folded(folder[0]);
    for (const auto& [name, mapped] : roots.top_folders) {
      if (Folded(name) == top) {
        expression = mapped;
        from = 1;
        break;
      }
    }
  }
  // Skipped when nothing is left to append, so a variable without sub-folders still serves for the
  // files directly in its folder.
  if (from < folder.size()) {
    const script::DirVariable* variable = script::ReadDirExpression(expression).variable;
    if (variable && !variable->appends)
      throw ToolError(Cp932ToDisplay(Joined(folder, 0, folder.size())) + ": its files would go to " +
                      Cp932ToDisplay(expression) + ", whose sub-folders the installer ignores (" +
                      std::string(variable->name) + " is one folder); send " + Cp932ToDisplay(folder[0]) +
                      " to a folder with a drive letter instead");
    if (!expression.empty() && expression.back() != '/') expression += '/';
    expression += Joined(folder, from, folder.size());
  }
  return expression;
}

bool FolderRemovable(const Components& folder, const InstallRoots& roots) {
  const std::string expression = TargetFolder(folder, roots);
  // The tree's root is never removable, whatever its expression. For a folder that has no valid
  // target, TargetFolder has already thrown.
  return !folder.empty() && script::ReadDirExpression(expression).variable == nullptr && script::HasDrive(expression);
}

std::string WriteUpdateScript(const std::vector<Components>& files, const std::vector<Components>& new_folders,
                              const InstallRoots& roots, const std::vector<Components>& removed,
                              const std::vector<Components>& removed_folders) {
  // Files by folder, and every folder of the source folder; both in the
  // archive's byte order, in which a folder comes before what it holds.
  std::map<Components, std::vector<std::string>> by_folder;
  std::set<Components> folders;
  for (const auto& file : files) {
    // Without this check, end() - 1 below would be invalid for an empty entry.
    if (file.empty()) continue;
    Components folder(file.begin(), file.end() - 1);
    by_folder[folder].push_back(file.back());
    // Parents holding no files of their own are added too: a/b/c.txt gives {a} and {a,b}. Depth
    // starts at 1, so the scratch folder itself gets no rd.
    for (std::size_t depth = 1; depth <= folder.size(); ++depth)
      folders.insert(Components(folder.begin(), folder.begin() + static_cast<std::ptrdiff_t>(depth)));
  }
  std::map<Components, std::vector<std::string>> deleted;
  for (const auto& file : removed) {
    if (file.empty()) continue;
    deleted[Components(file.begin(), file.end() - 1)].push_back(file.back());
  }
  // A folder with both moves and deletions gets one block, under a single dir line.
  std::set<Components> blocks;
  for (const auto& [folder, _] : by_folder) blocks.insert(folder);
  for (const auto& [folder, _] : deleted) blocks.insert(folder);
  std::string script;
  const auto line = [&script](const std::string& text) { script += text + "\r\n"; };
  std::vector<Components> created = new_folders;
  std::sort(created.begin(), created.end());
  for (const auto& folder : created) line(ScriptLine(script::Command::kDir, TargetFolder(folder, roots)));
  Components current;
  for (const auto& folder : blocks) {
    const auto moves = by_folder.find(folder);
    if (moves != by_folder.end()) {
      // Blocks are distinct and the root sorts first, so no cd is needed just for files at the
      // source root, where the script starts.
      if (folder != current) line(ScriptLine(script::Command::kCd, RelativeFolder(current, folder)));
      current = folder;
      line(ScriptLine(script::Command::kDir, TargetFolder(folder, roots)));
      std::sort(moves->second.begin(), moves->second.end());
      for (const auto& name : moves->second) line(ScriptLine(script::Command::kMove, name));
    } else {
      // Nothing is taken from the source folder here, so there is no cd and current stays where
      // the script really is, ready for the next RelativeFolder.
      line(ScriptLine(script::Command::kDir, TargetFolder(folder, roots) + " " + std::string(kDoNotCreate)));
    }
    if (const auto dels = deleted.find(folder); dels != deleted.end()) {
      std::sort(dels->second.begin(), dels->second.end());
      for (const auto& name : dels->second) line(ScriptLine(script::Command::kDel, name));
    }
  }
  // The rd operands below are written from the scratch folder's root, so the script must be back
  // there first.
  if (!current.empty()) line(ScriptLine(script::Command::kCd, RelativeFolder(current, {})));
  // A parent sorts before its children, so the reverse order empties from the bottom: {a}, {a,b},
  // {c} gives c, a/b, a.
  for (auto it = folders.rbegin(); it != folders.rend(); ++it)
    line(ScriptLine(script::Command::kRd, Joined(*it, 0, it->size())));
  std::vector<Components> dropped = removed_folders;
  std::sort(dropped.begin(), dropped.end());
  // These are paths with a drive, so the current folder does not matter to them; children again go
  // before parents.
  for (auto it = dropped.rbegin(); it != dropped.rend(); ++it)
    if (FolderRemovable(*it, roots)) line(ScriptLine(script::Command::kRd, TargetFolder(*it, roots)));
  return script;
}

}  // namespace deziza::tools
