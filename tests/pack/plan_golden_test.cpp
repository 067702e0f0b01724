// deziza-pack plan's whole output, text and JSON, on both platform classes,
// against the files in tests/pack/golden (UTF-8).  A change of the plan's
// wording shows here as a diff; when it is meant, write the files anew:
//   DEZIZA_UPDATE_GOLDEN=1 build/native/tests/pack/pack_plan_golden_test
// This file is compiled to code page 932.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/plan.hpp"

namespace deziza::tools {
namespace {

const std::vector<ScriptTreeEntry> kTree = {
    {"commands", false},
    {"voriv32/a.lay", false},
    {"voriv32/LAY/標準.ffl", false},
    {"voriv32/LAY/表.ffl", false},
    {"voriv32/tools/t.exe", false},
    {"font/ZAZI.ttf", false},
    {"empty", true},
};

// Every command and variable, the moves the archive cannot serve, a relative
// target folder, a del it refuses and one of a file it placed, a cd that
// fails, an rd of a full folder and two empty lines
// at the end (the run stops at the first).
const char* const kScript =
    "cd voriv32\r\n"
    "dir %voriv32/LAY\r\nmove a.lay\r\nmove a.lay\r\nmove missing.lay\r\n"
    "cd LAY\r\ndir %VORIV32/LAY -nmd\r\nmove 標準.ffl -nmxp\r\nmove 表.ffl -nmne\r\ncd ..\r\n"
    "dir %fldlink/in\r\ndir %ziviruze/html\r\ndir %scrfont/sub\r\ndir %mast\r\ndir %font/x\r\n"
    "dir voriv32/LAY\r\ndir C:/$$$/html\r\ndel old.dll\r\ndel ../old.dll\r\n"
    "cd nowhere\r\nrd ../voriv32\r\n"
    "exec %voriv32/tools/t.exe -w  -H\r\nexec tools/t.exe arg\r\nexec\r\neudc true\r\neudc maybe\r\n"
    "unknown word\r\ncd ..\r\ncd font\r\ndir %font\r\nmove ZAZI.ttf\r\ndel zazi.ttf\r\ncd ..\r\nrd font\r\nrd empty\r\n"
    "\r\n\r\n";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(PlanGoldenTest, TextAndJsonOnBothPlatformClasses) {
  const bool update = std::getenv("DEZIZA_UPDATE_GOLDEN") != nullptr;
  for (const bool legacy : {false, true}) {
    const auto plan = PlanScript(kScript, kTree, legacy, true);
    for (const bool json : {false, true}) {
      std::ostringstream out;
      json ? PrintPlanJson(plan, out) : PrintPlan(plan, out, true);
      const std::string name =
          std::string(DEZIZA_GOLDEN_DIR) + "/plan-" + (legacy ? "legacy" : "modern") + (json ? ".jsonl" : ".txt");
      SCOPED_TRACE(name);
      if (update) {
        std::ofstream(name, std::ios::binary) << out.str();
        continue;
      }
      const std::string expected = ReadFile(name);
      ASSERT_FALSE(expected.empty()) << "no golden file";
      EXPECT_EQ(out.str(), expected);
    }
  }
}

}  // namespace
}  // namespace deziza::tools
