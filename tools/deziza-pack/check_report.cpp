/*
 * Runs the script check a single time for both uses: its diagnostics go to stderr one per line,
 * and the errors among them are counted for the caller.
 */
#include "check_report.hpp"

#include <iostream>

namespace deziza::tools {

std::size_t ReportScriptCheck(std::string_view script, const std::vector<ScriptTreeEntry>& tree,
                              std::string_view script_name) {
  const auto diagnostics = CheckScript(script, tree);
  for (const auto& diagnostic : diagnostics) std::cerr << FormatDiagnostic(diagnostic, script_name) << "\n";
  return CountErrors(diagnostics);
}

std::string Errors(std::size_t count) { return std::to_string(count) + (count == 1 ? " error" : " errors"); }

}  // namespace deziza::tools
