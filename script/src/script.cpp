// The update script reader.
#include "script/script.hpp"

#include <optional>
#include <string>

#include "platform/errors.hpp"
#include "platform/string_list.hpp"
#include "platform/suite_names.hpp"
#include "script/line_model.hpp"
#include "script/placement_queue.hpp"
#include "script/tokens.hpp"

namespace deziza::script {
namespace {

bool IsMoveThatRuns(const platform::StringList& tokens) {
  if (tokens.IsEmpty()) return false;
  const std::optional<Command> command = NameCommand(tokens);
  return command == Command::kMove && StopOf(tokens, command) == LineStop::kRuns;
}

}  // namespace

platform::StepResult RunCommandScript(platform::Reporter& reporter, CEudcLibrary& eudc, std::string& target_folder,
                                      platform::StdioFile& script) {
  return RunCommandScript(reporter, eudc, target_folder, script, kCommands);
}

platform::StepResult RunCommandScript(platform::Reporter& reporter, CEudcLibrary& eudc, std::string& target_folder,
                                      platform::StdioFile& script, const CommandHandlers& handlers) {
  using platform::File;
  if (!script.Open(platform::kScriptFileName, File::kRead | File::kShareDenyNone)) {
    // A package without its script (or one locked by another program) has
    // not been installed: refuse, and let the run stop before the history
    // line as it does when the archive could not be expanded.
    return platform::Refusal{platform::RefusalReason::kScriptNotOpened, platform::kScriptFileName};
  }

  // The files of a stretch of move lines are placed while the reader goes
  // on; every other line, and the end, sees them placed and reported.
  PlacementQueue placements(reporter);
  ScriptRun run{reporter, eudc, target_folder, &placements};
  try {
    std::string line;
    while (script.ReadString(line)) {
      reporter.Tick();
      platform::StringList tokens;
      SplitTokens(line, " ", tokens);
      if (!IsMoveThatRuns(tokens)) placements.Settle();
      // An empty line has no keyword: NameCommand throws.
      const std::optional<Command> command = NameCommand(tokens);
      if (!command) continue;
      if (StopOf(tokens, command) != LineStop::kRuns) throw platform::InvalidArgumentError();
      handlers[static_cast<std::size_t>(*command)](tokens, run);
    }
    placements.Settle();
  } catch (...) {
    // A line that stops the run, or a read that fails, comes after what the
    // lines before it placed and reported.
    placements.Settle();
    throw;
  }
  return std::nullopt;
}

}  // namespace deziza::script
