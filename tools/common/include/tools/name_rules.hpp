// Member names as the tools judge them: the codec's path check in words that
// do not repeat the member's name (the caller names the member once).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "lha/path.hpp"
#include "script/folder_walk.hpp"

namespace deziza::tools {

// "a drive letter", "':' in a name", ...; empty for PathProblem::None.
std::string PathProblemText(lha::PathProblem problem);

// The CP932 names of a path below a source folder (`relative`, as the host
// names it); throws ToolError naming `shown` when a name has no CP932 form:
// "src/smile-😀.txt: ... U+1F600 ...; rename it".
std::vector<std::string> Cp932Components(const std::filesystem::path& relative, const std::filesystem::path& shown);

// The archive writer's member-name check, with its message, for a name to be
// refused before anything is written or checked: throws ToolError naming
// `shown` ("src/a.: name "a." ends in a dot or a space").
void CheckMemberName(const std::vector<std::string>& components, const std::filesystem::path& shown);

// A CP932 name or path as Windows compares it: ASCII letters folded to upper
// case; a byte of a double-byte character is never folded on its own.
std::string Folded(std::string_view cp932);

}  // namespace deziza::tools

#include <map>
#include <optional>
#include <string_view>

namespace deziza::tools {

// The length of a scratch folder under a usual temporary folder,
// "C:\Users\operator\AppData\Local\Temp\Duverev\": a member path that makes
// a longer name than Windows' MAX_PATH (259 characters) with it is warned
// about; one of 260 bytes or more on its own is refused.
inline constexpr std::size_t kTypicalScratchPrefix = 46;
inline constexpr std::size_t kMaxPath = script::kMaxPath;

// The names of one package as Windows will place them.  Add() each member's
// CP932 path ("a/b/c.txt"; `shown` names it in messages); it throws ToolError
// for a name Windows cannot hold (* ? " < > | or a control character in a
// name, a device name such as COM0 or LPT0) or one that equals an earlier
// name after Windows' case folding (which includes two host names that
// became the same CP932 bytes), and returns a warning for a long path.
class NameRules {
 public:
  std::optional<std::string> Add(std::string_view cp932_path, const std::string& shown);

 private:
  std::map<std::string, std::string> seen_;  // folded path -> shown name
};

}  // namespace deziza::tools
