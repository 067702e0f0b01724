// The script check of deziza-pack build and verify: the dry run of the
// package's `commands` on both platform classes (script/dry_run.hpp, the
// installer's own script model), judged line by line: what would go wrong on
// the operator's machine, reported by line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/suite_names.hpp"
#include "script/dry_run.hpp"
#include "script/folder_walk.hpp"

namespace deziza::tools {

// One entry of the archive (script/folder_walk.hpp).
using ScriptTreeEntry = script::ArchiveEntry;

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
// left behind) come last.  A line that stops the run is the last one
// checked: the installer reaches nothing after it.
std::vector<ScriptDiagnostic> CheckScript(std::string_view script, const std::vector<ScriptTreeEntry>& tree);

// The check with the dry runs it judged, on the modern and the legacy
// platform class (what the tests hold against the plan).
struct ScriptCheck {
  std::vector<ScriptDiagnostic> diagnostics;
  script::DryRunResult modern;
  script::DryRunResult legacy;
};
ScriptCheck CheckScriptRuns(std::string_view script, const std::vector<ScriptTreeEntry>& tree);

// "SCRIPT:LINE: error: TEXT" / "SCRIPT: warning: TEXT", SCRIPT the script's
// path as shown to the user (the package's `commands` when it has none).
std::string FormatDiagnostic(const ScriptDiagnostic& diagnostic, std::string_view script = platform::kScriptFileName);

// The longest command line Windows starts a program with (32767 characters
// with the terminating NUL).
inline constexpr std::size_t kMaxCommandLine = 32766;

std::size_t CountErrors(const std::vector<ScriptDiagnostic>& diagnostics);

}  // namespace deziza::tools
