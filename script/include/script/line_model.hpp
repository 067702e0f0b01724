// What a line of the update script does, decided from its tokens alone: the
// command table, the rule of the lines that stop the run, the flags, the
// move decision and the program root in an exec line.  Platform-free: the
// installer's handlers carry these decisions out on Windows, and the package
// builder's script check and plan (Linux and Windows) read the same rules.
//
// A new command: its row in DEZIZA_SCRIPT_COMMANDS below, its handler
// (commands.hpp, HandlerFor), its tests; every switch over Command without
// its case then fails to compile (-Werror=switch, cmake/Deziza.cmake).
#pragma once

#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "platform/string_list.hpp"
#include "script/tokens.hpp"

namespace deziza::script {

// One row a command, in the order a line's first token is compared with the
// keywords: X(enumerator, keyword, tokens read with the keyword (0: all),
// tokens the line must have, fewer stop the run (0: none), whether an empty
// last such token stops it as well, what token 2 is, for people).
#define DEZIZA_SCRIPT_COMMANDS(X)                \
  X(kCd, "cd", 2, 2, false, "a folder")          \
  X(kDir, "dir", 3, 2, true, "a folder")         \
  X(kMove, "move", 3, 2, false, "a file name")   \
  X(kEudc, "eudc", 2, 2, false, "true or false") \
  X(kRd, "rd", 2, 2, false, "a folder")          \
  X(kDel, "del", 2, 2, false, "a file name")     \
  X(kExec, "exec", 0, 0, false, "a program")

enum class Command {
#define DEZIZA_SCRIPT_COMMAND_ENUMERATOR(name, keyword, read, required, empty_stops, operand) name,
  DEZIZA_SCRIPT_COMMANDS(DEZIZA_SCRIPT_COMMAND_ENUMERATOR)
#undef DEZIZA_SCRIPT_COMMAND_ENUMERATOR
};

struct CommandInfo {
  Command command;
  std::string_view keyword;
  // Tokens the command reads, the keyword included; 0: every token (exec
  // passes them on to the program).
  std::size_t tokens_read;
  // A line with fewer tokens than this stops the run (0: never).
  std::size_t required_tokens;
  // An empty last required token stops the run too (dir reads the first
  // "/"-piece of its folder, which an empty token lacks).
  bool empty_required_stops;
  std::string_view operand;
};

inline constexpr CommandInfo kCommandTable[] = {
#define DEZIZA_SCRIPT_COMMAND_ROW(name, keyword, read, required, empty_stops, operand) \
  {Command::name, keyword, read, required, empty_stops, operand},
    DEZIZA_SCRIPT_COMMANDS(DEZIZA_SCRIPT_COMMAND_ROW)
#undef DEZIZA_SCRIPT_COMMAND_ROW
};
inline constexpr std::size_t kCommandCount = std::size(kCommandTable);

constexpr const CommandInfo& InfoOf(Command command) { return kCommandTable[static_cast<std::size_t>(command)]; }

// The command that token 1 of tokens names, or none for any other token, an
// empty one included.  A line without tokens (an empty line) has no token 1:
// throws platform::InvalidArgumentError.
std::optional<Command> NameCommand(const platform::StringList& tokens);

// The lines that stop the run (the installer's invalid-argument message box;
// no history line, no clean-up).
enum class LineStop {
  kRuns,
  kEmptyLine,     // no token at all, so no keyword
  kMissingToken,  // fewer tokens than the command requires
  kEmptyToken,    // dir with an empty folder token
};
// For a line's tokens (command: NameCommand's answer, none for an empty line).
LineStop StopOf(const platform::StringList& tokens, std::optional<Command> command);

// move FILE [FLAG]: only token 3 is a flag.
enum class MoveFlag {
  kNone,         // no token 3
  kNotOnLegacy,  // -nmxp: nothing placed on the legacy platform class
  kReplaceOnly,  // -nmne: only a file already at the destination is replaced
  kOther,        // any other token 3: ignored
};
inline constexpr std::string_view kNotOnLegacyFlag = "-nmxp";
inline constexpr std::string_view kReplaceOnlyFlag = "-nmne";
MoveFlag ReadMoveFlag(const platform::StringList& tokens);

// What a move does with its file.  A file that is not placed is deleted,
// so that nothing of the package stays behind in the scratch folder.
enum class MoveDecision {
  kDelete,       // no target folder, or -nmxp on the legacy platform class
  kPlace,        // moved to target folder + "/" + FILE, replacing
  kReplaceOnly,  // -nmne: placed when the destination exists, else deleted
};
MoveDecision DecideMove(bool has_target_folder, MoveFlag flag, bool legacy) noexcept;
// For kReplaceOnly the destination's existence decides.
bool PlacesFile(MoveDecision decision, bool destination_exists) noexcept;

// What the installer ends up doing with the file of a move, also knowing
// whether the file is there: a place of a missing file is reported as failed
// ("【エラー】更新失敗->"), a delete of a missing one does nothing.
enum class MoveOutcome { kPlaced, kDeleted, kFailed, kNothing };
MoveOutcome OutcomeOf(MoveDecision decision, bool destination_exists, bool file_present) noexcept;

// exec PROGRAM [ARGS]: the program as written, the command line (every token
// after the program with the space before it, empty ones and the flags
// included) and the flags -w (wait for it) and -h (start it hidden).
struct ExecLine {
  std::string program;  // empty without token 2
  std::string arguments;
  bool wait = false;
  bool hidden = false;
};
inline constexpr std::string_view kWaitFlag = "-w";
inline constexpr std::string_view kHiddenFlag = "-h";
ExecLine ReadExecLine(const platform::StringList& tokens);

// The program root's variable: in an exec program (case-sensitive, anywhere
// in the token) and as a dir variable (dir_variables.hpp; a keyword there).
inline constexpr std::string_view kProgramRootVariable = "%voriv32";
// Every occurrence of kProgramRootVariable in token, left to right, replaced
// by root.
std::string SubstituteProgramRoot(std::string_view token, std::string_view root);

// del NAME: NAME is a file below the target folder.  A NAME with a drive
// ("C:x", "//server/share"), a leading "/" or "\\", or a ".." piece (a piece
// of only dots and spaces, two dots or more, which Windows may read as "..")
// could reach outside the target folder: the line removes nothing and is
// reported as failed.  Pieces by code page 932 characters (SplitPath).
bool RefusesDelName(std::string_view name);

// eudc true|false: the switch, or none for any other word.
std::optional<bool> ReadEudcSwitch(std::string_view word);

}  // namespace deziza::script
