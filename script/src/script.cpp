// The update script reader.
#include "script/script.hpp"

#include <string>

#include "messages.hpp"
#include "platform/string_list.hpp"
#include "platform/suite_names.hpp"
#include "script/tokens.hpp"

namespace deziza::script {
namespace {

// The installer's table and the line model name the same commands in the
// same order, so that what the package builder reads is what runs here.
constexpr bool TableFollowsKeywords() {
  if (std::size(kCommands) != std::size(kCommandKeywords)) return false;
  for (std::size_t i = 0; i < std::size(kCommands); ++i) {
    if (kCommands[i].keyword != kCommandKeywords[i]) return false;
  }
  return true;
}
static_assert(TableFollowsKeywords());

}  // namespace

bool RunCommandScript(platform::Reporter& reporter, CEudcLibrary& eudc, std::string& target_folder,
                      platform::StdioFile& script) {
  return RunCommandScript(reporter, eudc, target_folder, script, kCommands);
}

bool RunCommandScript(platform::Reporter& reporter, CEudcLibrary& eudc, std::string& target_folder,
                      platform::StdioFile& script, std::span<const CommandEntry> commands) {
  using platform::File;
  if (!script.Open(platform::kScriptFileName, File::kRead | File::kShareDenyNone)) {
    // A package without its script (or one locked by another program) has
    // not been installed: say so, and let the run stop before the history
    // line as it does when the archive could not be expanded.
    std::string text(messages::kErrorMark);
    text += platform::kScriptFileName;
    text += messages::kScriptNotOpened;
    reporter.Report(text);
    return false;
  }

  ScriptRun run{reporter, eudc, target_folder};
  std::string line;
  while (script.ReadString(line)) {
    reporter.Tick();
    platform::StringList tokens;
    platform::StringList components;
    SplitTokens(line, " ", tokens);
    const std::string& keyword = tokens.GetAt(0);
    for (const CommandEntry& command : commands) {
      if (IsKeyword(keyword, command.keyword)) {
        command.handler(tokens, components, run);
        break;
      }
    }
  }
  return true;
}

}  // namespace deziza::script
