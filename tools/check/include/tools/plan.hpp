// deziza-pack plan: the dry run of a package's `commands` on a machine of one
// platform class (script/dry_run.hpp) printed line by line: the target folder
// of each dir line with its variables resolved (or what it depends on), the
// destination and outcome of each move, the folder each cd and rd leaves
// current, each exec's command line.  A line whose facts hang on the machine
// says on what (text) and carries "certain": false (JSON).
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/script_check.hpp"

namespace deziza::tools {

struct PlanLine {
  std::size_t line = 0;  // 1-based; 0 for what follows the script
  std::string text;      // the script line (CP932)
  std::string command;   // cd, dir, move, eudc, rd, exec; "" for none
  std::string summary;   // for people (display encoding, or UTF-8: PlanScript)
  // For tools: key and JSON value, in order.
  std::vector<std::pair<std::string, std::string>> fields;
};

// What the script in `script` (CP932) does over the archive's entries on the
// legacy or the modern platform class.  Names and texts are in the terminal's
// encoding, or with `utf8` in UTF-8 whatever the terminal (JSON is UTF-8).
std::vector<PlanLine> PlanScript(std::string_view script, const std::vector<ScriptTreeEntry>& tree, bool legacy,
                                 bool utf8 = false);

// "LINE: TEXT" and the summary below it, indented; the text in the terminal's
// encoding, or with `utf8` in UTF-8 (as PlanScript's summaries).
void PrintPlan(const std::vector<PlanLine>& plan, std::ostream& out, bool utf8 = false);
// One JSON object per line.
void PrintPlanJson(const std::vector<PlanLine>& plan, std::ostream& out);

// text as a JSON string: quoted, `"` `\` and control bytes escaped, other
// bytes as they are.
std::string Json(std::string_view text);

}  // namespace deziza::tools
