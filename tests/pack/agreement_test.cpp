// The script check and the plan agree: over the check's table of scripts and
// a few that leave the archive, both give the same stop line, the same
// target folders after every dir line, the same move outcomes and the same
// refused del lines, on both platform classes; a move the plan states as certain has one outcome.
// This file is compiled to code page 932.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script_check_cases.hpp"
#include "tools/host_text.hpp"
#include "tools/plan.hpp"
#include "tools/script_check.hpp"

namespace deziza::tools {
namespace {

using script::MoveOutcome;

std::string Field(const PlanLine& line, const std::string& key) {
  for (const auto& [k, v] : line.fields)
    if (k == key) return v;
  return {};
}

std::string Folders(const std::vector<std::string>& folders) {
  std::string out = "[";
  for (std::size_t i = 0; i < folders.size(); ++i) out += (i ? "," : "") + Json(Cp932ToDisplay(folders[i], true));
  return out + "]";
}

// The plan's action for a move with this one outcome.
std::string ActionOf(MoveOutcome outcome, bool replace_only) {
  switch (outcome) {
    case MoveOutcome::kPlaced:
      return replace_only ? "\"replace\"" : "\"place\"";
    case MoveOutcome::kDeleted:
      return "\"delete\"";
    case MoveOutcome::kFailed:
      return "\"fail\"";
    case MoveOutcome::kNothing:
      return "\"nothing\"";
  }
  return {};
}

void ExpectAgreement(std::string_view script, const std::vector<ScriptTreeEntry>& tree) {
  const ScriptCheck check = CheckScriptRuns(script, tree);
  std::size_t check_stop = 0;
  for (const auto& d : check.diagnostics)
    if (d.stops_run && check_stop == 0) check_stop = d.line;
  for (const bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy" : "modern");
    const script::DryRunResult& run = legacy ? check.legacy : check.modern;
    const std::vector<PlanLine> plan = PlanScript(script, tree, legacy, true);
    ASSERT_EQ(plan.size(), run.lines.size() + 1);
    std::size_t plan_stop = 0;
    for (std::size_t i = 0; i < run.lines.size(); ++i) {
      const PlanLine& line = plan[i];
      const script::LineFacts& facts = run.lines[i];
      SCOPED_TRACE("line " + std::to_string(line.line) + ": " + Cp932ToDisplay(line.text, true));
      if (Field(line, "stops") == "true" && plan_stop == 0) plan_stop = line.line;
      const bool certain = Field(line, "certain") != "false";
      EXPECT_EQ(certain, facts.hangs.Certain());
      if (line.command == "dir" && facts.reached && facts.stop == script::LineStop::kRuns) {
        EXPECT_EQ(Field(line, "alternatives"), Folders(facts.target.folders));
      }
      if (line.command == "del" && facts.reached && facts.stop == script::LineStop::kRuns) {
        // The check's error on a del is the plan's failure; its warning, a
        // file this package placed.
        bool check_error = false;
        bool check_placed = false;
        for (const auto& d : check.diagnostics) {
          if (d.line != line.line || d.text.rfind("del ", 0) != 0) continue;
          check_error = check_error || d.severity == ScriptDiagnostic::Severity::kError;
          check_placed = check_placed || d.text.find("removes what a move of this package placed") != std::string::npos;
        }
        if (!facts.del.name.empty()) {
          EXPECT_EQ(check_error, Field(line, "action") == "\"fail\"");
        }
        EXPECT_EQ(check_placed, check.modern.lines[i].del.placed_by_run || check.legacy.lines[i].del.placed_by_run);
        EXPECT_EQ(Field(line, "action") == "\"remove\"", !facts.del.paths.empty());
      }
      if (line.command == "move" && facts.reached && facts.stop == script::LineStop::kRuns) {
        const std::string action = Field(line, "action");
        // A move without its file the check reports as an error, and the
        // plan as a move that fails or does nothing.
        bool check_error = false;
        for (const auto& d : check.diagnostics)
          check_error = check_error || (d.line == line.line && d.text.rfind("move: ", 0) == 0);
        if (facts.move.source.where == script::FolderWalk::Where::kArchive && !facts.move.name.empty()) {
          EXPECT_EQ(check_error, !facts.move.present);
          if (!facts.move.present) {
            EXPECT_TRUE(action == "\"fail\"" || action == "\"nothing\"") << action;
          }
        }
        if (certain) {
          ASSERT_EQ(facts.move.outcomes.size(), 1u) << action;
          EXPECT_EQ(action,
                    ActionOf(facts.move.outcomes[0], facts.move.decision == script::MoveDecision::kReplaceOnly));
        } else {
          EXPECT_NE(facts.move.outcomes.size(), 0u);
        }
      }
    }
    EXPECT_EQ(plan_stop, check_stop);
    EXPECT_EQ(plan_stop, run.stopped_at);
  }
}

std::vector<ScriptTreeEntry> CasesTree() {
  std::vector<ScriptTreeEntry> tree = {{"commands", false}};
  for (const auto& file : scriptcheck::kTree) tree.push_back({std::string(file.path), false});
  return tree;
}

TEST(CheckPlanAgreementTest, TheCheckTable) {
  const auto tree = CasesTree();
  for (const auto& c : scriptcheck::kCases) {
    SCOPED_TRACE(std::string(c.name));
    ExpectAgreement(c.script, tree);
  }
}

TEST(CheckPlanAgreementTest, ScriptsThatLeaveTheArchiveOrDependOnTheMachine) {
  const auto tree = CasesTree();
  // clang-format off
  const char* const scripts[] = {
      "cd voriv32\r\ndir %voriv32/X\r\ncd ../../\r\nmove a.lay\r\ncd Duverev\r\nmove voriv32/a.lay\r\n",
      "cd voriv32\r\ndir %voriv32/X\r\ncd ../\r\ncd ../\r\nmove a.lay\r\nrd voriv32\r\n",
      "dir %ziviruze/x\r\nmove voriv32/a.lay\r\ndir %scrfont\r\nmove voriv32/LAY/表.ffl\r\n"
      "dir %mast\r\nmove voriv32/LAY/標準.ffl -nmne\r\n",
      "dir %voriv32/X -nmd\r\nmove voriv32/a.lay\r\ndir %voriv32/Y\r\ndir %voriv32/Y -nmd\r\nmove voriv32/LAY/表.ffl\r\n",
      "dir sub\r\nmove voriv32/a.lay\r\ncd sub\r\nmove voriv32/a.lay\r\ncd ..\r\nrd sub/voriv32\r\nrd sub\r\n",
      "dir %voriv32/X\r\nmove voriv32/LAY -nmxp\r\nmove voriv32/LAY/表.ffl\r\nrd voriv32\r\n\r\nmove voriv32/a.lay\r\n",
      "del a.dll\r\ndir %ziviruze/x\r\ndel a.dll\r\nmove voriv32/a.lay\r\ndel A.LAY\r\ndel ../a.lay\r\ndir sub\r\ndel 表.ffl\r\n",
  };
  // clang-format on
  for (const char* script : scripts) {
    SCOPED_TRACE(script);
    ExpectAgreement(script, tree);
  }
}

}  // namespace
}  // namespace deziza::tools
