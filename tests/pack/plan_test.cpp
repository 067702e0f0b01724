// deziza-pack plan: what it says a script does, on both platform classes.
// tests/app/plan_test.cpp holds the plan against the installer under Wine.
// This file is compiled to code page 932.
#include "tools/plan.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace deziza::tools {
namespace {

// Plans short scripts against this one small archive and compares single fields of the result.
// PlanScript returns one PlanLine for each script line and then one for the end of the run, so a
// one-line script gives two entries and the end of an n-line script is at index n. Field reads a
// value as the JSON text it is kept as, which is why expected strings and lists carry their own
// quotes and brackets while true and false stand bare.
const std::vector<ScriptTreeEntry> kTree = {
    {"commands", false}, {"voriv32/標準.ffl", false}, {"voriv32/表/a.txt", false}, {"a.dll", false}, {"a.ttf", false},
    {"a", false}};

std::string Field(const PlanLine& line, const std::string& key) {
  for (const auto& [k, v] : line.fields)
    if (k == key) return v;
  return "<none>";
}

// Plans each dir line twice, once for each platform class. For example, "dir %voriv32/LAY" gives
// C:/Voriv32/pgm/LAY on the modern class and C:/Program Files/$$$/LAY on the legacy one. The rows
// also fix that %font and %mast drop the sub-folder written after them, and that an unknown %other
// stays as it is.
TEST(PlanTest, DirExpressionsOnBothPlatformClasses) {
  struct Case {
    const char* line;
    // Where a variable can lead to two places, both stand in one string joined by "or", as for
    // %ziviruze with E: and D:.
    const char* modern;  // the "folder" field (JSON)
    const char* legacy;
    // False for -nmd and also for two spaces at the end of the line. A trailing slash alone keeps
    // it true. The value holds for both platform classes.
    bool create;
  };
  // clang-format off
  const Case cases[] = {
      {"dir %voriv32/LAY", R"("C:/Voriv32/pgm/LAY")", R"("C:/Program Files/$$$/LAY")", true},
      {"dir %VORIV32", R"("C:/Voriv32/pgm")", R"("C:/Program Files/$$$")", true},
      {"dir %voriv32 -nmd", R"("C:/Voriv32/pgm")", R"("C:/Program Files/$$$")", false},
      {"dir %voriv32  ", R"("C:/Voriv32/pgm")", R"("C:/Program Files/$$$")", false},
      {"dir %voriv32/", R"("C:/Voriv32/pgm")", R"("C:/Program Files/$$$")", true},
      {"dir %voriv32//x", R"("C:/Voriv32/pgm//x")", R"("C:/Program Files/$$$//x")", true},
      {"dir %font/sub", R"("C:/$$$/font")", R"("C:/$$$/font")", true},
      {"dir %fldlink/in", R"("C:/voriv32/fldlink/in")", R"("C:/$$$/fldlink/in")", true},
      {"dir %ziviruze/html", R"("E:/Ziviruze/html or D:/Ziviruze/html")", R"("E:/Ziviruze/html or D:/Ziviruze/html")", true},
      {"dir %Roraredaro", R"("E:/Roraredaro or D:/Roraredaro")", R"("E:/Roraredaro or D:/Roraredaro")", true},
      {"dir %zazurover/a/b", R"("E:/Zazurover/a/b or D:/Zazurover/a/b")", R"("E:/Zazurover/a/b or D:/Zazurover/a/b")", true},
      {"dir %scrfont/x", R"("<screen font folder>/x or /x")", R"("<screen font folder>/x or /x")", true},
      {"dir %mast/sub", R"("<master folder> or no target folder")", R"("<master folder> or no target folder")", true},
      {"dir C:/$$$/html/css", R"("C:/$$$/html/css")", R"("C:/$$$/html/css")", true},
      {"dir %other/x", R"("%other/x")", R"("%other/x")", true},
      {"dir /x", R"("/x")", R"("/x")", true},
  };
  // clang-format on
  for (const auto& c : cases) {
    for (const bool legacy : {false, true}) {
      SCOPED_TRACE(std::string(c.line) + (legacy ? " (legacy)" : " (modern)"));
      // The table leaves out the line end, so it is added here. The plan then has the dir line and
      // the closing entry.
      const auto plan = PlanScript(std::string(c.line) + "\r\n", kTree, legacy);
      // An assertion that ends the test, because plan[0] is read right after it.
      ASSERT_EQ(plan.size(), 2u);
      EXPECT_EQ(Field(plan[0], "folder"), legacy ? c.legacy : c.modern) << plan[0].summary;
      EXPECT_EQ(Field(plan[0], "create"), c.create ? "true" : "false");
    }
  }
}

// The typical package: where each file goes, the folder each line leaves
// current, what happens after the script.
TEST(PlanTest, TheTypicalPackage) {
  // The order matters: the move finds its file only after the cd into voriv32, and "cd ../" has to
  // come before "rd voriv32" for that name to resolve from the scratch folder.
  const auto plan = PlanScript(
      "cd voriv32\r\ndir %voriv32/LAY\r\nmove 標準.ffl\r\ndir C:/$$$/sys -nmd\r\neudc false\r\ncd ../\r\nrd "
      "voriv32\r\n",
      kTree, false);
  // Seven script lines and the closing entry.
  ASSERT_EQ(plan.size(), 8u);
  EXPECT_EQ(Field(plan[0], "current"), R"("%TEMP%/Duverev/voriv32")");
  EXPECT_EQ(plan[1].summary, "target folder: C:/Voriv32/pgm/LAY; created when missing, and opened to everyone");
  EXPECT_EQ(Field(plan[2], "action"), R"("place")");
  // Looks only for the arrow and the folder, so the test does not depend on how the summary writes
  // the Japanese file name.
  EXPECT_NE(plan[2].summary.find("-> C:/Voriv32/pgm/LAY/"), std::string::npos) << plan[2].summary;
  EXPECT_EQ(Field(plan[3], "create"), "false");
  EXPECT_EQ(Field(plan[4], "enable"), "false");
  EXPECT_EQ(Field(plan[5], "current"), R"("%TEMP%/Duverev")");
  // voriv32/表/a.txt is still there.
  EXPECT_EQ(plan[6].summary, "leaves voriv32 (in %TEMP%/Duverev): it still holds 1 entry");
  // An rd that leaves a full folder behind does not stop the run, so the script still completes.
  EXPECT_EQ(Field(plan[7], "completes"), "true");
}

// 200 and 50 characters.
#define LONG_NAME                                                                                        \
  "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx" \
  "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
// Sized for the limit of 259 characters. C:/ (3), LONG_NAME (200), a slash, HALF_NAME (50) and
// /a.dll (6) make 260, one too many, although the folder alone has 254. With LONG_NAME only, the
// destination is 209 and fits.
#define HALF_NAME "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"

// Looks at one field of one plan line in each case. The plan carries the state of the archive from
// line to line: after "move a.dll", a later "move A.DLL" fails, because the first took the file
// and names match in any case. Without a dir line, a move deletes the file instead of placing it.
TEST(PlanTest, MovesExecAndStops) {
  struct Case {
    const char* name;
    const char* script;
    // Decides what -nmxp does: the move deletes on the legacy platform and places on the modern
    // one.
    bool legacy;
    // Counts from zero. An index equal to the number of script lines picks the closing entry, as 1
    // does for the single line "eudc".
    std::size_t at;  // the plan line looked at
    const char* key;
    // A destinations value is a list even for one target, since a folder such as %ziviruze gives
    // two.
    const char* value;  // JSON
  };
  // clang-format off
  const Case cases[] = {
      {"a move before any dir deletes", "move a.dll\r\n", false, 0, "action", R"("delete")"},
      {"-nmxp on the legacy platform deletes", "dir C:/x\r\nmove a.dll -NMXP\r\n", true, 1, "action", R"("delete")"},
      {"-nmxp on the modern platform places", "dir C:/x\r\nmove a.dll -nmxp\r\n", false, 1, "destinations", R"(["C:/x/a.dll"])"},
      {"no master folder and no earlier dir: no destination", "dir %mast\r\nmove a\r\n", false, 1, "destinations", R"(["<master folder>/a"])"},
      {"-nmne replaces only", "dir C:/x\r\nmove a.ttf -nmne\r\n", false, 1, "action", R"("replace")"},
      {"an optional part's folder", "dir %ziviruze\r\nmove a\r\n", false, 1, "destinations", R"(["E:/Ziviruze/a","D:/Ziviruze/a"])"},
      {"exec: the program root replaced, flags passed on", "exec %voriv32/t.exe a -w  -H\r\n", true, 0, "program", R"("C:/Program Files/$$$/t.exe")"},
      {"exec: the command line keeps its spaces", "exec %voriv32/t.exe a -w  -H\r\n", false, 0, "arguments", R"(" a -w  -H")"},
      {"exec: -w", "exec t.exe a -w\r\n", false, 0, "wait", "true"},
      {"exec: -h", "exec t.exe -H\r\n", false, 0, "hidden", "true"},
      {"exec: %VORIV32 is not replaced", "exec %VORIV32/t.exe\r\n", false, 0, "program", R"("%VORIV32/t.exe")"},
      {"cd into a folder the archive lacks", "cd voriv33\r\n", false, 0, "changes", "false"},
      {"cd through a 0x5C trail byte", "cd voriv32/表\r\n", false, 0, "changes", "true"},
      {"cd to an absolute folder", "cd C:/x\r\n", false, 0, "current", R"("C:/x")"},
      {"an empty line stops the run", "cd voriv32\r\n\r\ncd ..\r\n", false, 1, "stops", "true"},
      {"lines after the stop are not reached", "cd voriv32\r\n\r\ncd ..\r\n", false, 2, "reached", "false"},
      {"a stopped run does not complete", "eudc\r\n", false, 1, "completes", "false"},
      {"dir followed by two spaces stops", "dir  \r\n", false, 0, "stops", "true"},
      {"exec alone does not stop", "exec\r\n", false, 1, "completes", "true"},
      // What the archive holds at each line.
      {"a move of a file the archive lacks fails", "dir C:/x\r\nmove b.dll\r\n", false, 1, "action", R"("fail")"},
      {"a second move of one file fails", "dir C:/x\r\nmove a.dll\r\nmove A.DLL\r\n", false, 2, "action", R"("fail")"},
      {"a delete of a file the archive lacks does nothing", "move b.dll\r\n", false, 0, "action", R"("nothing")"},
      {"a move after its folder was moved fails", "dir C:/x\r\nmove voriv32\r\nmove voriv32/標準.ffl\r\n", false, 2, "action", R"("fail")"},
      {"a move from outside the archive is planned as written", "cd C:/y\r\ndir C:/x\r\nmove b.dll\r\n", false, 2, "action", R"("place")"},
      {"a cd into a folder the archive lacks leaves moves where they were", "cd voriv33\r\ndir C:/x\r\nmove a.dll\r\n", false, 2, "action", R"("place")"},
      // Windows' path limits.
      {"a target folder past the path limit", "dir C:/" LONG_NAME "/" LONG_NAME "\r\n", false, 0, "path_limit", "true"},
      {"a destination past the path limit fails", "dir C:/" LONG_NAME "\r\nmove a.dll\r\n", false, 1, "action", R"("place")"},
      {"a destination past the path limit fails", "dir C:/" LONG_NAME "/" HALF_NAME "\r\nmove a.dll\r\n", false, 1, "action", R"("fail")"},
      {"a relative target folder", "cd voriv32\r\ndir voriv32/LAY\r\n", false, 1, "depends", R"("relative to the current folder, %TEMP%/Duverev/voriv32, inside the temporary folder: what it receives stays there")"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto plan = PlanScript(c.script, kTree, c.legacy);
    // Has to come before the indexing below, as a plan shorter than expected would otherwise be
    // read past its end.
    ASSERT_LT(c.at, plan.size());
    EXPECT_EQ(Field(plan[c.at], c.key), c.value) << plan[c.at].summary;
  }
}

}  // namespace
}  // namespace deziza::tools
