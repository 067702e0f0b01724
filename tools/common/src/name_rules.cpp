/*
 * Checks names meant for CP932 member paths against the rules of lha and Windows, and reports a
 * breach as a ToolError that names the path as shown to the user. Host paths go through
 * Cp932Components, which gives the component list that CheckMemberName takes. Paths already joined
 * with '/' go one by one through NameRules::Add, which keeps them in seen_ so that a later name
 * can be compared with all earlier ones.
 */
#include "tools/name_rules.hpp"

#include "script/folder_walk.hpp"
#include "tools/error.hpp"
#include "tools/host_text.hpp"

namespace deziza::tools {

std::vector<std::string> Cp932Components(const std::filesystem::path& relative, const std::filesystem::path& shown) {
  std::vector<std::string> components;
  for (const auto& part : relative) {
    auto cp932 = ComponentToCp932(part);
    if (!cp932) throw ToolError(DisplayName(shown) + ": " + Cp932NameProblem(part) + "; rename it");
    components.push_back(std::move(*cp932));
  }
  return components;
}

void CheckMemberName(const std::vector<std::string>& components, const std::filesystem::path& shown) {
  for (const auto& component : components) {
    // A component that lha splits into more than one part would be stored as a deeper path than
    // the one on the host.
    if (lha::splitCp932Path(component).size() != 1)
      throw ToolError(DisplayName(shown) + ": " + Cp932ToDisplay("separator inside the name \"" + component + "\""));
  }
  // Without this return, size() - 1 below would wrap round and back() would read from an empty
  // vector.
  if (components.empty()) return;
  // The last component is passed as the name and those before it as its folders: {"a", "b",
  // "c.txt"} gives the folders a and b and the name c.txt.
  const lha::PathCheck check =
      lha::checkMemberPath(std::span(components).first(components.size() - 1), components.back());
  if (check.ok()) return;
  // The message names the component at fault when it is the last one.
  const std::string last = "\"" + components.back() + "\"";
  const bool named = check.message.find(last) != std::string::npos;
  throw ToolError(DisplayName(shown) + ": " + Cp932ToDisplay(named ? check.message : check.message + " in " + last));
}

std::string PathProblemText(lha::PathProblem problem) {
  using lha::PathProblem;
  // There is no default case: a value not listed here falls through to the general text after the
  // switch.
  switch (problem) {
    case PathProblem::None:
      return {};
    case PathProblem::Symlink:
      return "a symbolic link (links are never created)";
    case PathProblem::Absolute:
      return "an absolute path";
    case PathProblem::DriveLetter:
      return "a drive letter";
    case PathProblem::ParentReference:
      return "\"..\" would leave the target folder";
    case PathProblem::DotComponent:
      return "a \".\" component";
    case PathProblem::TrailingDotOrSpace:
      return "a name ending in a dot or a space (Windows drops them)";
    case PathProblem::EmptyComponent:
      return "an empty component";
    case PathProblem::DeviceName:
      return "a device name of Windows";
    case PathProblem::NulByte:
      return "a NUL byte in a name";
    case PathProblem::Colon:
      return "':' in a name (Windows reads it as a drive or a stream name)";
    case PathProblem::BadByte:
      return "a control or invalid byte in a name";
    case PathProblem::EmptyPath:
      return "an empty path";
  }
  return "a name that cannot be extracted";
}

}  // namespace deziza::tools

namespace deziza::tools {

std::optional<std::string> NameRules::Add(std::string_view path, const std::string& shown) {
  std::size_t component_start = 0;
  // The loop runs one step past the last byte so that the final component is checked as well: for
  // "ab/c" the checks come at i = 2 and at i = 4.
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      const std::string_view component = path.substr(component_start, i - component_start);
      if (lha::isReservedName(component)) throw ToolError(shown + ": a device name of Windows");
      component_start = i + 1;
      continue;
    }
    const auto c = static_cast<unsigned char>(path[i]);
    if (lha::cp932CharSize(path, i) == 2) {
      ++i;  // the trail byte may be '|' or '\' and is part of the character
      continue;
    }
    if (c < 0x20 || c == 0x7F) throw ToolError(shown + ": a control character in a name");
    if (c == ':')
      throw ToolError(shown + ": ':' cannot be in a Windows name (Windows reads it as a drive or a stream name)");
    if (std::string_view("*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos)
      throw ToolError(shown + ": '" + std::string(1, static_cast<char>(c)) + "' cannot be in a Windows name");
  }
  // Trailing slashes are dropped from the key, so a folder "a/" and a file "a" count as the same
  // name.
  std::string key = Folded(path);
  while (!key.empty() && key.back() == '/') key.pop_back();
  // emplace keeps an entry that is already there, so on a clash it->second is the shown name of
  // the earlier path and the message can give both.
  const auto [it, added] = seen_.emplace(key, shown);
  if (!added)
    throw ToolError(shown + " and " + it->second + ": the same name on Windows (case or code page 932 folds them)");
  if (path.size() > kMaxPath)
    throw ToolError(shown + ": the path is " + std::to_string(path.size()) + " bytes long; Windows cannot place it");
  // A path that fits by itself but not behind the usual prefix is only worth a warning: the text
  // is returned, not thrown, and the name stays registered.
  if (kTypicalScratchPrefix + path.size() > kMaxPath)
    return shown + ": the path is " + std::to_string(path.size()) +
           " bytes long; under a usual temporary folder it passes the 259 characters Windows allows";
  return std::nullopt;
}

std::string Folded(std::string_view cp932) { return script::FoldedName(cp932); }

}  // namespace deziza::tools
