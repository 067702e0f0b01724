#include "check_report.hpp"

#include <iostream>

namespace deziza::tools {

std::size_t ReportScriptCheck(std::string_view script, const std::vector<ScriptTreeEntry>& tree) {
  const auto diagnostics = CheckScript(script, tree);
  for (const auto& diagnostic : diagnostics) std::cerr << FormatDiagnostic(diagnostic) << "\n";
  return CountErrors(diagnostics);
}

std::string Errors(std::size_t count) { return std::to_string(count) + (count == 1 ? " error" : " errors"); }

}  // namespace deziza::tools
