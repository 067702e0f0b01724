// The script check of deziza-pack build and verify: the package's `commands`
// read line by line with the installer's own line model (script/tokens.hpp,
// platform/text_lines.hpp), the current folder followed through the archive's
// tree, and what would go wrong on the operator's machine reported by line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace deziza::tools {

// One entry of the archive: its CP932 path ("voriv32/LAY/a.lay", no trailing
// "/") and whether it is a folder.  Folders that only hold members need not
// be listed; they are implied.
struct ScriptTreeEntry {
  std::string path;
  bool is_folder = false;
};

struct ScriptDiagnostic {
  enum class Severity { kWarning, kError };
  std::size_t line = 0;  // 1-based; 0 for the script as a whole
  Severity severity = Severity::kWarning;
  // The installer ends the run at this line (a missing token): what the
  // installer's test checks against.
  bool stops_run = false;
  std::string text;  // for the host terminal (names shown with Cp932ToDisplay)
};

// Checks a CP932 script over the archive's entries.  Diagnostics come in
// line order; those of the script as a whole (files no move places, folders
// left behind) come last.
std::vector<ScriptDiagnostic> CheckScript(std::string_view script, const std::vector<ScriptTreeEntry>& tree);

// "commands:LINE: error: TEXT" / "commands: warning: TEXT".
std::string FormatDiagnostic(const ScriptDiagnostic& diagnostic);

std::size_t CountErrors(const std::vector<ScriptDiagnostic>& diagnostics);

}  // namespace deziza::tools
