// The dry run of a script over a small archive: inside the archive every fact
// is certain and right; a fact that hangs on the machine (a folder outside
// the archive, E: or D:, a destination the run did not make, -nmne) is not
// stated as certain.
// This file is compiled to code page 932.
#include "script/dry_run.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace deziza::script {
namespace {

using O = MoveOutcome;
using Cd = FolderWalk::CdResult;

const std::vector<ArchiveEntry> kTree = {
    {"commands", false}, {"voriv32/a.lay", false}, {"voriv32/LAY/b.lay", false}, {"empty", true}};

struct Case {
  const char* script;
  std::size_t line;  // the line whose facts are looked at
  bool certain;
  std::vector<O> outcomes = {};      // a move's
  std::optional<bool> removes = {};  // an rd's
  std::optional<Cd> cd = {};
};

TEST(DryRunTest, WhatIsCertainAndWhatHangsOnTheMachine) {
  // clang-format off
  const Case cases[] = {
      // In the archive: certain.
      {"cd voriv32\r\ndir %voriv32/X\r\nmove a.lay\r\n", 3, true, {O::kPlaced}},
      {"move voriv32/a.lay\r\n", 1, true, {O::kDeleted}},
      {"cd voriv32\r\ndir %voriv32/X\r\nmove a.lay\r\nmove a.lay\r\n", 4, true, {O::kFailed}},
      {"move voriv32/gone.lay\r\n", 1, true, {O::kNothing}},
      // Above the scratch folder: what is there only the machine knows.
      {"dir %voriv32/X\r\ncd ../../\r\nmove a.lay\r\n", 3, false, {O::kPlaced}},
      {"cd ../../\r\ncd Duverev\r\n", 2, false, {}, {}, Cd::kOutside},
      {"cd ../../\r\nrd x\r\n", 2, false, {}, std::nullopt},
      // The temporary folder itself: the archive is followed again below it.
      {"cd ../\r\nmove temp.lzh\r\n", 2, false, {O::kDeleted}},
      {"cd ../\r\ncd Duverev/voriv32\r\n", 2, true, {}, {}, Cd::kEntered},
      {"dir %voriv32/X\r\ncd ../\r\ncd Duverev/voriv32\r\nmove a.lay\r\n", 4, true, {O::kPlaced}},
      // A folder the run did not make may be missing on the machine.
      {"cd voriv32\r\ndir %voriv32/X -nmd\r\nmove a.lay\r\n", 3, false, {O::kPlaced}},
      {"cd voriv32\r\ndir %voriv32/X\r\ndir %VORIV32/x -nmd\r\nmove a.lay\r\n", 4, true, {O::kPlaced}},
      {"cd voriv32\r\ndir %voriv32/X\r\nmove LAY/b.lay\r\n", 3, false, {O::kPlaced}},
      // -nmne, E: or D:, the machine's folders.
      {"cd voriv32\r\ndir %voriv32/X\r\nmove a.lay -nmne\r\n", 3, false, {O::kPlaced, O::kDeleted}},
      {"cd voriv32\r\ndir %ziviruze/X\r\nmove a.lay\r\n", 3, false, {O::kPlaced, O::kDeleted}},
      {"cd voriv32\r\ndir %mast\r\nmove a.lay\r\n", 3, false, {O::kPlaced, O::kDeleted}},
      // A relative target folder inside the archive is followed.
      {"cd voriv32\r\ndir sub\r\nmove a.lay\r\ncd sub\r\n", 4, true, {}, {}, Cd::kEntered},
      {"cd voriv32\r\ndir sub\r\nmove a.lay\r\nrd sub\r\n", 4, true, {}, false},
      {"cd voriv32\r\ndir sub -nmd\r\nmove a.lay\r\n", 3, true, {O::kFailed}},
      {"cd voriv32\r\ndir sub\r\ncd ..\r\nmove voriv32/a.lay\r\n", 4, true, {O::kFailed}},
      // rd: the archive's folders; the current one is the machine's word.
      {"rd empty\r\n", 1, true, {}, true},
      {"rd voriv32\r\n", 1, true, {}, false},
      {"cd empty\r\nrd ../empty\r\n", 2, false, {}, std::nullopt},
      {"rd ../Duverev\r\n", 1, true, {}, false},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    for (const bool legacy : {false, true}) {
      const DryRunResult run = DryRun(c.script, kTree, legacy);
      ASSERT_GE(run.lines.size(), c.line);
      const LineFacts& facts = run.lines[c.line - 1];
      EXPECT_EQ(facts.hangs.Certain(), c.certain);
      if (facts.command == Command::kMove) {
        EXPECT_EQ(facts.move.outcomes, c.outcomes);
      }
      if (facts.command == Command::kRd) {
        EXPECT_EQ(facts.rd.removes, c.removes);
      }
      if (c.cd) {
        EXPECT_EQ(facts.cd.result, *c.cd);
      }
    }
  }
}

TEST(DryRunTest, WhatADelRemoves) {
  struct DelCase {
    const char* script;
    std::size_t line;
    bool certain;
    std::vector<std::string> paths;  // modern
    bool refused = false;
    bool placed_by_run = false;
  };
  // clang-format off
  const DelCase cases[] = {
      // Whether the file is there only the machine knows.
      {"dir %voriv32/X\r\ndel old.dll\r\n", 2, false, {"C:/Voriv32/pgm/X/old.dll"}},
      {"dir %voriv32/X\r\ndel sub/表.dll\r\n", 2, false, {"C:/Voriv32/pgm/X/sub/表.dll"}},
      {"dir %ziviruze/X\r\ndel old.dll\r\n", 2, false, {"E:/Ziviruze/X/old.dll", "D:/Ziviruze/X/old.dll"}},
      // No target folder, a refused name: certain, nothing removed.
      {"del old.dll\r\n", 1, true, {}},
      {"dir %voriv32/X\r\ndel ../old.dll\r\n", 2, true, {}, true},
      {"dir %voriv32/X\r\ndel a/.../old.dll\r\n", 2, true, {}, true},
      {"dir %voriv32/X\r\ndel C:old.dll\r\n", 2, true, {}, true},
      {"dir %voriv32/X\r\ndel /old.dll\r\n", 2, true, {}, true},
      // 表 is 95 5C: no separator, so 表.. is no ".." piece.
      {"dir %voriv32/X\r\ndel 表..\r\n", 2, false, {"C:/Voriv32/pgm/X/表.."}},
      // What a move of the run placed; once removed, no longer placed.
      {"cd voriv32\r\ndir %voriv32/X\r\nmove a.lay\r\ndel A.LAY\r\n", 4, false, {"C:/Voriv32/pgm/X/A.LAY"}, false, true},
      {"cd voriv32\r\ndir %voriv32/X\r\nmove a.lay\r\ndel a.lay\r\ndel a.lay\r\n", 5, false, {"C:/Voriv32/pgm/X/a.lay"}},
  };
  // clang-format on
  for (const DelCase& c : cases) {
    SCOPED_TRACE(c.script);
    const DryRunResult run = DryRun(c.script, kTree, false);
    ASSERT_GE(run.lines.size(), c.line);
    const LineFacts& facts = run.lines[c.line - 1];
    ASSERT_EQ(facts.command, Command::kDel);
    EXPECT_EQ(facts.hangs.Certain(), c.certain);
    EXPECT_EQ(facts.del.paths, c.paths);
    EXPECT_EQ(facts.del.refused, c.refused);
    EXPECT_EQ(facts.del.placed_by_run, c.placed_by_run);
  }
}

TEST(DryRunTest, TargetFoldersAndTheStop) {
  const DryRunResult modern = DryRun("dir %voriv32/A\r\ndir %scrfont/s\r\ndir %mast\r\nmove\r\ncd x\r\n", kTree, false);
  EXPECT_EQ(modern.lines[0].target.folders, std::vector<std::string>{"C:/Voriv32/pgm/A"});
  EXPECT_EQ(modern.lines[1].target.folders, (std::vector<std::string>{"<screen font folder>/s", "C:/Voriv32/pgm/A/s"}));
  EXPECT_EQ(modern.lines[2].target.folders,
            (std::vector<std::string>{"<master folder>", "<screen font folder>/s", "C:/Voriv32/pgm/A/s"}));
  EXPECT_EQ(modern.stopped_at, 4u);
  EXPECT_FALSE(modern.lines[4].reached);
  const DryRunResult legacy = DryRun("dir %voriv32/A\r\ndir %ziviruze\r\n", kTree, true);
  EXPECT_EQ(legacy.lines[0].target.folders, std::vector<std::string>{"C:/Program Files/$$$/A"});
  EXPECT_EQ(legacy.lines[1].target.folders, (std::vector<std::string>{"E:/Ziviruze", "D:/Ziviruze"}));
  EXPECT_TRUE(legacy.lines[1].target.may_be_none);
  EXPECT_EQ(legacy.stopped_at, 0u);
}

}  // namespace
}  // namespace deziza::script
