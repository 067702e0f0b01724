// The decisions of a script line (platform-free).
#include "script/line_model.hpp"

#include <algorithm>

#include "platform/errors.hpp"
#include "script/folder_walk.hpp"

namespace deziza::script {

// Turns the tokens of one script line into decisions without touching files or processes, so
// callers supply facts such as whether a destination exists. The reader calls NameCommand, then
// StopOf, before a handler reads tokens by index. Move chains ReadMoveFlag, DecideMove and
// PlacesFile; Exec uses ReadExecLine and SubstituteProgramRoot. Nothing is remembered between
// calls.
static_assert(kCommandCount > 0);

std::optional<Command> NameCommand(const platform::StringList& tokens) {
  const std::string& keyword = tokens.GetAt(0);
  for (const CommandInfo& info : kCommandTable) {
    if (IsKeyword(keyword, info.keyword)) return info.command;
  }
  // An unknown keyword is no error: the reader skips the line, and StopOf answers kRuns for it.
  return std::nullopt;
}

LineStop StopOf(const platform::StringList& tokens, std::optional<Command> command) {
  if (tokens.IsEmpty()) return LineStop::kEmptyLine;
  if (!command) return LineStop::kRuns;
  const CommandInfo& info = InfoOf(*command);
  if (tokens.GetSize() < info.required_tokens) return LineStop::kMissingToken;
  // Only the last required token is tested for emptiness. With two required, "del  x" splits into
  // "del", "" and "x", so token 1 is empty and the line stops if the command's entry asks for it.
  if (info.required_tokens > 0 && info.empty_required_stops && tokens.GetAt(info.required_tokens - 1).empty())
    return LineStop::kEmptyToken;
  return LineStop::kRuns;
}

bool RefusesDelName(std::string_view name) {
  if (IsAbsolute(name) || HasDrive(name)) return true;
  for (const std::string& piece : SplitPath(name)) {
    // A piece made only of dots and spaces is refused from two dots on: ".." and ".. " are
    // refused, "." and "a..b" pass.
    if (piece.find_first_not_of(". ") != std::string::npos) continue;
    if (std::count(piece.begin(), piece.end(), '.') >= 2) return true;
  }
  return false;
}

MoveFlag ReadMoveFlag(const platform::StringList& tokens) {
  if (tokens.GetSize() < 3) return MoveFlag::kNone;
  const std::string& flag = tokens.GetAt(2);
  if (IsKeyword(flag, kNotOnLegacyFlag)) return MoveFlag::kNotOnLegacy;
  if (IsKeyword(flag, kReplaceOnlyFlag)) return MoveFlag::kReplaceOnly;
  return MoveFlag::kOther;
}

MoveDecision DecideMove(bool has_target_folder, MoveFlag flag, bool legacy) noexcept {
  if (!has_target_folder) return MoveDecision::kDelete;
  switch (flag) {
    case MoveFlag::kNotOnLegacy:
      return legacy ? MoveDecision::kDelete : MoveDecision::kPlace;
    case MoveFlag::kReplaceOnly:
      return MoveDecision::kReplaceOnly;
    case MoveFlag::kNone:
    case MoveFlag::kOther:
      return MoveDecision::kPlace;
  }
  return MoveDecision::kPlace;
}

bool PlacesFile(MoveDecision decision, bool destination_exists) noexcept {
  switch (decision) {
    case MoveDecision::kDelete:
      return false;
    case MoveDecision::kPlace:
      return true;
    case MoveDecision::kReplaceOnly:
      return destination_exists;
  }
  return false;
}

MoveOutcome OutcomeOf(MoveDecision decision, bool destination_exists, bool file_present) noexcept {
  // A placement without its source file is a failure; a deletion without one is merely kNothing.
  if (PlacesFile(decision, destination_exists)) return file_present ? MoveOutcome::kPlaced : MoveOutcome::kFailed;
  return file_present ? MoveOutcome::kDeleted : MoveOutcome::kNothing;
}

ExecLine ReadExecLine(const platform::StringList& tokens) {
  ExecLine line;
  if (tokens.GetSize() > 1) line.program = tokens.GetAt(1);
  for (std::size_t i = 2; i < tokens.GetSize(); ++i) {
    const std::string& token = tokens.GetAt(i);
    if (IsKeyword(token, kWaitFlag)) {
      line.wait = true;
    } else if (IsKeyword(token, kHiddenFlag)) {
      line.hidden = true;
    }
    // Each argument brings its own leading space, so Exec can append the result straight to the
    // program name; an empty token still adds its space.
    line.arguments += ' ';
    line.arguments += token;
  }
  return line;
}

std::string SubstituteProgramRoot(std::string_view token, std::string_view root) {
  std::string out;
  std::size_t from = 0;
  // The search resumes behind the variable in token, so text inserted from root is never searched
  // again.
  for (std::size_t at; (at = token.find(kProgramRootVariable, from)) != std::string_view::npos;
       from = at + kProgramRootVariable.size()) {
    out.append(token, from, at - from);
    out += root;
  }
  out.append(token.substr(from));
  return out;
}

std::optional<bool> ReadEudcSwitch(std::string_view word) {
  if (IsKeyword(word, "true")) return true;
  if (IsKeyword(word, "false")) return false;
  return std::nullopt;
}

}  // namespace deziza::script
