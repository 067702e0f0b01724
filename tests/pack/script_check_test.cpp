// The script check over the table of script_check_cases.hpp, and what it
// says of lines the table does not need for the installer's agreement.
// This file is compiled to code page 932.
#include "tools/script_check.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script_check_cases.hpp"

namespace deziza::tools {
namespace {

using scriptcheck::Expected;

// Runs CheckScript over tables of scripts and compares its complete list of diagnostics, in order,
// with the expected one. The shared table gets its archive from this function, and the other two
// tables bring their own. The table tests hand each script to ExpectDiagnostics, which compares
// the count first and then every entry, and prints the whole list through Describe when the count
// is off. FormatDiagnostic, whose text appears in those failure messages, has a test of its own.
std::vector<ScriptTreeEntry> Tree() {
  // The shared table leaves out the script file itself, so it is added here. The check does not
  // count it: the messages speak of 3 files, not 4.
  std::vector<ScriptTreeEntry> tree{{"commands", false}};
  // The false marks an entry as a file. Folders get no entries of their own and have to be worked
  // out from the paths.
  for (const auto& file : scriptcheck::kTree) tree.push_back({std::string(file.path), false});
  return tree;
}

// FormatDiagnostic does not show whether a diagnostic ends the run, so the mark is added here. An
// empty list prints as (none), which tells it apart from missing output.
std::string Describe(const std::vector<ScriptDiagnostic>& diagnostics) {
  std::string text;
  for (const auto& d : diagnostics) text += "  " + FormatDiagnostic(d) + (d.stops_run ? " [stops]" : "") + "\n";
  return text.empty() ? "  (none)\n" : text;
}

// Must return void, because ASSERT_EQ leaves the function with a plain return. A wrong count thus
// ends only this case, and the caller's loop goes on with the next.
void ExpectDiagnostics(std::string_view script, const std::vector<ScriptTreeEntry>& tree,
                       const std::vector<Expected>& expected) {
  const auto got = CheckScript(script, tree);
  // Also guards the loop below, which uses one index for both lists.
  ASSERT_EQ(got.size(), expected.size()) << Describe(got);
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(FormatDiagnostic(got[i]));
    EXPECT_EQ(got[i].line, expected[i].line);
    // The table has three severities and the check has two with a separate flag. kStops must
    // therefore match here as an error and again on the next line as a stop.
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
  EXPECT_EQ(FormatDiagnostic({6, ScriptDiagnostic::Severity::kWarning, false, "x"}, "src/commands"),
            "src/commands:6: warning: x");
  EXPECT_EQ(FormatDiagnostic({0, ScriptDiagnostic::Severity::kWarning, false, "no move places a"}),
            "commands: warning: no move places a");
}

// Lines whose outcome depends on the tree: explicit folders, folders that
// only hold folders, a name whose trail byte is a backslash, and names
// that leave the archive (which the check cannot follow and does not guess).
TEST(ScriptCheckTest, FollowsTheTree) {
  // Here the folders have entries of their own. Folder a holds nothing but b, so "rd a" finds 1
  // entry and leaves it, and the folder named empty can be removed at once or is reported as left
  // behind.
  const std::vector<ScriptTreeEntry> tree = {
      {"commands", false}, {"a", true}, {"a/b", true}, {"a/b/表", true}, {"a/b/表/x.dat", false}, {"empty", true},
  };
  // One step above the scratch folder can still be followed, as a row of the shared table shows by
  // coming back through Duverev. Two steps cannot: after "cd ../..", "cd Duverev" does not lead
  // back into the archive.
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
       {{2, scriptcheck::kWarning, "still holds 1 entry"}, {0, scriptcheck::kError, "no line places any"},
        {0, scriptcheck::kWarning, "no move places \"a/b/"},
        {0, scriptcheck::kWarning, "folder \"a\" is never removed"}}},
      {"cd into a folder removed earlier",
       "rd empty\r\ncd empty\r\n",
       {{2, scriptcheck::kError, "cd: no folder \"empty\""}, {0, scriptcheck::kError, "no line places any"},
        {0, scriptcheck::kWarning, "no move places"},
        {0, scriptcheck::kWarning, "folder \"a\""}}},
      {"a file is no folder to enter", "cd a/b/表/x.dat\r\n",
       {{1, scriptcheck::kError, "cd: no folder"}, {0, scriptcheck::kError, "no line places any"},
        {0, scriptcheck::kWarning, "no move places"},
        {0, scriptcheck::kWarning, "folder \"a\""}, {0, scriptcheck::kWarning, "folder \"empty\""}}},
      // An absolute cd leaves what the check can follow: names after it are
      // not judged, and nothing is said of files left behind.
      {"an absolute folder", "cd C:/elsewhere\r\nmove nothing.txt\r\n",
       {{2, scriptcheck::kWarning, "ends in a folder outside the archive"}}},
      {"above the temporary folder", "cd ../..\r\nmove nothing.txt\r\ncd Duverev\r\n",
       {{3, scriptcheck::kWarning, "ends in a folder outside the archive"}}},
      {"an empty script", "",
       {{0, scriptcheck::kError, "the script is empty, and the archive holds 1 file"},
        {0, scriptcheck::kWarning, "no move places"}, {0, scriptcheck::kWarning, "folder \"a\""},
        {0, scriptcheck::kWarning, "folder \"empty\""}}},
      {"a script that only starts a program of the archive", "cd a/b/表\r\nexec x.dat\r\n",
       {{2, scriptcheck::kWarning, "ends in folder"}, {0, scriptcheck::kWarning, "no move places"},
        {0, scriptcheck::kWarning, "folder \"a\""}, {0, scriptcheck::kWarning, "folder \"empty\""}}},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectDiagnostics(c.script, tree, c.expected);
  }
}

// Target folders that are no absolute folders, and what Windows' path and
// command line limits refuse.
TEST(ScriptCheckTest, FoldersAndLimits) {
  // The file name with its slash adds 6 characters to a target folder, which the lengths below
  // count on.
  const std::vector<ScriptTreeEntry> tree = {{"commands", false}, {"a.dll", false}};
  // Two of these in C:/ make 3 + 200 + 1 + 200 = 404 characters. One of them with name50 makes a
  // folder of 254, which passes, but a destination of 260, which is past 259.
  const std::string name200(200, 'x');
  const std::string name50(50, 'y');
  struct Case {
    std::string name;
    // Holds the text itself, since these scripts are put together at run time and a pointer into a
    // joined string would not outlive its row.
    std::string script;
    std::vector<Expected> expected;
  };
  // Some rows sit close to a limit. With 35 characters of name50 the destination is 15 + 200 + 1 +
  // 35 + 6 = 257 on the modern platform but 263 on the legacy one, whose root is 6 longer. The 96
  // bytes of 95 are 48 characters, so that destination has 258. For exec the space before the
  // arguments counts: 1 + 32766 is refused, and 1 + 32765 passes.
  const Case cases[] = {
      {"a variable without its %",
       "dir voriv32/LAY\r\nmove a.dll\r\n",
       {{1, scriptcheck::kWarning, "\"voriv32/LAY\" has no drive and no variable: the installer takes it relative"}}},
      {"a folder from the drive's root",
       "dir /x\r\nmove a.dll\r\n",
       {{1, scriptcheck::kWarning, "on the drive of the current folder"}}},
      {"a network folder and a drive are absolute", "dir //server/share\r\ndir C:x\r\nmove a.dll\r\n", {}},
      {"a target folder past the path limit",
       "dir C:/" + name200 + "/" + name200 + "\r\nmove a.dll\r\n",
       {{1, scriptcheck::kError, "404 characters long, past Windows' path limit (259)"}}},
      {"a destination past the path limit",
       "dir C:/" + name200 + "/" + name50 + "\r\nmove a.dll\r\n",
       {{2, scriptcheck::kError, "the destination"}}},
      {"a destination past the path limit on the legacy platform only",
       "dir %voriv32/" + name200 + "/" + name50.substr(0, 35) + "\r\nmove a.dll\r\n",
       {{2, scriptcheck::kError, "C:/Program Files/$$$/"}}},
      {"double-byte characters count once (258 characters, 306 bytes)",
       "dir C:/" + name200 + "/" + std::string(96, '\x95') + "\r\nmove a.dll\r\n",
       {}},
      {"an exec program past the path limit",
       "move a.dll\r\nexec C:/" + name200 + "/" + name200 + "\r\n",
       {{1, scriptcheck::kWarning, "deletes"},
        {2, scriptcheck::kError, "exec: the program"},
        {0, scriptcheck::kError, "no line places any"}}},
      {"an exec command line past the limit",
       "move a.dll\r\nexec %voriv32/t.exe " + std::string(32766, 'z') + "\r\n",
       {{1, scriptcheck::kWarning, "deletes"},
        {2, scriptcheck::kError, "the command line is 32767 characters long"},
        {0, scriptcheck::kError, "no line places any"}}},
      {"an exec command line at the limit",
       "dir C:/x\r\nmove a.dll\r\nexec %voriv32/t.exe " + std::string(32765, 'z') + "\r\n",
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The one-file tree serves all rows, so a row without a dir line also expects the warning that
    // its move deletes and the error that nothing is placed.
    ExpectDiagnostics(c.script, tree, c.expected);
  }
}

}  // namespace
}  // namespace deziza::tools
