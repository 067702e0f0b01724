// The script check over the table of script_check_cases.hpp, and what it
// says of lines the table does not need for the installer's agreement.
// This file is compiled to code page 932.
#include "script_check.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script_check_cases.hpp"

namespace deziza::tools {
namespace {

using scriptcheck::Expected;

std::vector<ScriptTreeEntry> Tree() {
  std::vector<ScriptTreeEntry> tree{{"commands", false}};
  for (const auto& file : scriptcheck::kTree) tree.push_back({std::string(file.path), false});
  return tree;
}

std::string Describe(const std::vector<ScriptDiagnostic>& diagnostics) {
  std::string text;
  for (const auto& d : diagnostics) text += "  " + FormatDiagnostic(d) + (d.stops_run ? " [stops]" : "") + "\n";
  return text.empty() ? "  (none)\n" : text;
}

void ExpectDiagnostics(std::string_view script, const std::vector<ScriptTreeEntry>& tree,
                       const std::vector<Expected>& expected) {
  const auto got = CheckScript(script, tree);
  ASSERT_EQ(got.size(), expected.size()) << Describe(got);
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(FormatDiagnostic(got[i]));
    EXPECT_EQ(got[i].line, expected[i].line);
    EXPECT_EQ(got[i].severity == ScriptDiagnostic::Severity::kError, expected[i].severity != scriptcheck::kWarning);
    EXPECT_EQ(got[i].stops_run, expected[i].severity == scriptcheck::kStops);
    EXPECT_NE(got[i].text.find(expected[i].text), std::string::npos) << "expected a part: " << expected[i].text;
  }
}

TEST(ScriptCheckTest, TheTableOfScripts) {
  for (const auto& c : scriptcheck::kCases) {
    SCOPED_TRACE(std::string(c.name));
    ExpectDiagnostics(c.script, Tree(), c.diagnostics);
  }
}

TEST(ScriptCheckTest, FormatsAsCompilersDo) {
  EXPECT_EQ(FormatDiagnostic({3, ScriptDiagnostic::Severity::kError, true, "empty line: x"}),
            "commands:3: error: empty line: x");
  EXPECT_EQ(FormatDiagnostic({0, ScriptDiagnostic::Severity::kWarning, false, "no move places a"}),
            "commands: warning: no move places a");
}

// Lines whose outcome depends on the tree: explicit folders, folders that
// only hold folders, a name whose trail byte is a backslash, and names
// that leave the archive (which the check cannot follow and does not guess).
TEST(ScriptCheckTest, FollowsTheTree) {
  const std::vector<ScriptTreeEntry> tree = {
      {"commands", false}, {"a", true}, {"a/b", true}, {"a/b/表", true}, {"a/b/表/x.dat", false}, {"empty", true},
  };
  struct Case {
    const char* name;
    const char* script;
    std::vector<Expected> expected;
  };
  // clang-format off
  const Case cases[] = {
      {"a 0x5C trail byte inside a folder name, both separators",
       "cd a\\b\\表\r\ndir C:/x\r\nmove x.dat\r\ncd ../../..\r\nrd a/b/表\r\nrd a\\b\r\nrd a\r\nrd empty\r\n", {}},
      {"an empty folder removed, a folder removed before its contents",
       "rd empty\r\nrd a\r\n",
       {{2, scriptcheck::kWarning, "still holds 1 entry"}, {0, scriptcheck::kWarning, "no move places \"a/b/"},
        {0, scriptcheck::kWarning, "folder \"a\" is never removed"}}},
      {"cd into a folder removed earlier",
       "rd empty\r\ncd empty\r\n",
       {{2, scriptcheck::kError, "cd: no folder \"empty\""}, {0, scriptcheck::kWarning, "no move places"},
        {0, scriptcheck::kWarning, "folder \"a\""}}},
      {"a file is no folder to enter", "cd a/b/表/x.dat\r\n",
       {{1, scriptcheck::kError, "cd: no folder"}, {0, scriptcheck::kWarning, "no move places"},
        {0, scriptcheck::kWarning, "folder \"a\""}, {0, scriptcheck::kWarning, "folder \"empty\""}}},
      // An absolute cd leaves what the check can follow: names after it are
      // not judged, and nothing is said of files left behind.
      {"an absolute folder", "cd C:/elsewhere\r\nmove nothing.txt\r\n",
       {{2, scriptcheck::kWarning, "ends in a folder outside the archive"}}},
      {"above the temporary folder", "cd ../..\r\nmove nothing.txt\r\ncd Duverev\r\n",
       {{3, scriptcheck::kWarning, "ends in a folder outside the archive"}}},
      {"an empty script", "", {{0, scriptcheck::kWarning, "no move places"}, {0, scriptcheck::kWarning, "folder \"a\""},
                               {0, scriptcheck::kWarning, "folder \"empty\""}}},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectDiagnostics(c.script, tree, c.expected);
  }
}

}  // namespace
}  // namespace deziza::tools
