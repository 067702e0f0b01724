// move, del, rd and cd, one line at a time, on real files of the test prefix.
// Each case starts in a fresh scratch folder holding src/ (the current
// folder, where the expanded files lie) and dest/ (the target folder, given
// with "/" separators as dir makes it).  Expected texts are code page 932
// bytes (this file is compiled to code page 932).  "<scratch>" in a line
// or a report stands for the scratch folder's path.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/errors.hpp"
#include "platform/process_values.hpp"
#include "platform/reporter.hpp"
#include "script/commands.hpp"
#include "script/eudc_library.hpp"
#include "script/line_model.hpp"
#include "script/tokens.hpp"
#include "test_support/operator_texts.hpp"
#include "test_support/windows_files.hpp"

namespace deziza::script {
namespace {

using test::ScratchFolder;

// The panel text expected when move fails: the fixed message, the name as the line wrote it, then
// CR LF. An empty name still gives a whole line, which the two-space case of move relies on.
std::string UpdateFailed(const std::string& file) { return test::texts::kUpdateFailed + file + "\r\n"; }
// The counterpart for del. A refused name is repeated unchanged, so `sub\..\..\src\a.dll` has to
// come back with its backslashes and its ".." pieces.
std::string DeleteFailed(const std::string& name) { return test::texts::kDeleteFailed + name + "\r\n"; }

// What the test itself does to the destination before the line runs, so that a failing replace or
// delete can be brought about on demand.
enum class Hold {
  kNothing,
  kOpen,  // dest/a.dll held open without sharing, as by a running program
};

// One line of a script with the folder tree it starts from and everything it may change: tree,
// panel text, current folder, exception. The table names fields with designated initializers,
// which must follow the declaration order here. A field left out takes its default, so a case that
// omits reports or throws still checks that there was no report and no exception.
struct LineCase {
  std::string name;
  std::string line;
  bool legacy = false;
  // Joined to the scratch path with "/". It may name a folder that does not exist, as "dest/none"
  // does; the test does not create it.
  std::string target = "dest";                                  // under the scratch folder; "" for none
  // A path that ends in "/" makes an empty folder, any other a file with the given content. Each
  // case must bring src/ into being, by itself or through a file in it, because the test makes it
  // the current folder before running the line.
  std::vector<std::pair<std::string, std::string>> files = {};  // made first: path, content
  // With kOpen the files must include dest/a.dll, since the test opens an existing file and stops
  // if it cannot.
  Hold hold = Hold::kNothing;
  // Outcome.
  std::string listing = {};  // of the scratch folder, with contents
  // Either empty or the text of exactly one report: the test expects one refresh whenever this is
  // not empty, so a line that reports twice would not fit this table.
  std::string reports = {};  // panel text
  // Where the process must stand afterwards, relative to the scratch folder; "" is the scratch
  // folder itself, as after `cd ../` from src. The default also checks that move, del and rd leave
  // the current folder alone.
  std::string current = "src";
  bool throws = false;  // the missing-token error
};

// Starting trees shared by the cases. They have to stand above kLineCases: objects of one source
// file are initialised from top to bottom, and the table copies these while it is being built.
// This one has an empty dest/, so a move has nothing to replace.
const std::vector<std::pair<std::string, std::string>> kA = {{"src/a.dll", "new"}, {"dest/", ""}};
// The same with an older file at the destination. The differing contents, "new" and "old", let the
// listing show which of the two files survived.
const std::vector<std::pair<std::string, std::string>> kAOld = {{"src/a.dll", "new"}, {"dest/a.dll", "old"}};

// del: dest/a.dll in the target folder, src/a.dll beside it.
const std::vector<std::pair<std::string, std::string>> kDel = {{"src/a.dll", "new"}, {"dest/a.dll", "old"}};
// The listing when del changed nothing. Entries are separated by spaces, folders end in "/", files
// carry "=content", and a folder comes before what it holds.
const std::string kDelUntouched = "dest/ dest/a.dll=old src/ src/a.dll=new";

// To read a case, compare files with listing. In "-nmxp, legacy", src/a.dll is "new" and
// dest/a.dll is "old"; afterwards src/ is empty and dest/a.dll is still "old", so the line dropped
// the new file without placing it. In "-nmne -nmxp, legacy", only the third token counts: -nmne
// finds a file to replace, the move goes ahead, and dest/a.dll becomes "new".
const LineCase kLineCases[] = {
    // move: placing.
    {.name = "plain move", .line = "move a.dll", .files = kA, .listing = "dest/ dest/a.dll=new src/"},
    {.name = "replaces", .line = "move a.dll", .files = kAOld, .listing = "dest/ dest/a.dll=new src/"},
    {.name = "keyword in capitals", .line = "MOVE a.dll", .files = kA, .listing = "dest/ dest/a.dll=new src/"},
    {.name = "no target folder deletes", .line = "move a.dll", .target = "", .files = kA, .listing = "dest/ src/"},
    {.name = "no target folder, no file",
     .line = "move a.dll",
     .target = "",
     .files = {{"src/", ""}},
     .listing = "src/"},
    {.name = "file in a sub-folder",
     .line = "move sub/c.dll",
     .files = {{"src/sub/c.dll", "c"}, {"dest/sub/", ""}},
     .listing = "dest/ dest/sub/ dest/sub/c.dll=c src/ src/sub/"},
    {.name = "names ending in 0x5C bytes (表, ソ, 能)",
     .line = "move 表/ソ能.txt",
     .files = {{"src/表/ソ能.txt", "x"}, {"dest/表/", ""}},
     .listing = "dest/ dest/表/ dest/表/ソ能.txt=x src/ src/表/"},
    // move: flags.
    {.name = "-nmxp, legacy",
     .line = "move a.dll -nmxp",
     .legacy = true,
     .files = kAOld,
     .listing = "dest/ dest/a.dll=old src/"},
    {.name = "-nmxp, modern", .line = "move a.dll -nmxp", .files = kAOld, .listing = "dest/ dest/a.dll=new src/"},
    {.name = "-NMXP, legacy", .line = "move a.dll -NMXP", .legacy = true, .files = kA, .listing = "dest/ src/"},
    {.name = "-nmne, nothing to replace", .line = "move a.dll -nmne", .files = kA, .listing = "dest/ src/"},
    {.name = "-nmne, replaces", .line = "move a.dll -nmne", .files = kAOld, .listing = "dest/ dest/a.dll=new src/"},
    {.name = "-NmNe, replaces", .line = "move a.dll -NmNe", .files = kAOld, .listing = "dest/ dest/a.dll=new src/"},
    {.name = "only the third token: -nmne -nmxp, legacy",
     .line = "move a.dll -nmne -nmxp",
     .legacy = true,
     .files = kAOld,
     .listing = "dest/ dest/a.dll=new src/"},
    {.name = "only the third token: x -nmxp, legacy",
     .line = "move a.dll x -nmxp",
     .legacy = true,
     .files = kA,
     .listing = "dest/ dest/a.dll=new src/"},
    {.name = "a third token that is no flag",
     .line = "move a.dll -nmd",
     .files = kA,
     .listing = "dest/ dest/a.dll=new src/"},
    {.name = "an empty third token", .line = "move a.dll  ", .files = kA, .listing = "dest/ dest/a.dll=new src/"},
    {.name = "a flag as the whole token only",
     .line = "move a.dll -nmxpx",
     .legacy = true,
     .files = kA,
     .listing = "dest/ dest/a.dll=new src/"},
    // move: failures name the file as written.
    {.name = "destination in use",
     .line = "move a.dll",
     .files = kAOld,
     .hold = Hold::kOpen,
     .listing = "dest/ dest/a.dll=old src/ src/a.dll=new",
     .reports = UpdateFailed("a.dll")},
    {.name = "destination is a folder",
     .line = "move a.dll",
     .files = {{"src/a.dll", "new"}, {"dest/a.dll/", ""}},
     .listing = "dest/ dest/a.dll/ src/ src/a.dll=new",
     .reports = UpdateFailed("a.dll")},
    {.name = "source missing",
     .line = "move b.dll",
     .files = kA,
     .listing = "dest/ src/ src/a.dll=new",
     .reports = UpdateFailed("b.dll")},
    {.name = "source with 0x5C bytes missing",
     .line = "move 能力.dll",
     .files = kA,
     .listing = "dest/ src/ src/a.dll=new",
     .reports = UpdateFailed("能力.dll")},
    {.name = "target folder missing",
     .line = "move a.dll",
     .target = "dest/none",
     .files = kA,
     .listing = "dest/ src/ src/a.dll=new",
     .reports = UpdateFailed("a.dll")},
    {.name = "sub-folder missing in the target",
     .line = "move sub/c.dll",
     .files = {{"src/sub/c.dll", "c"}, {"dest/", ""}},
     .listing = "dest/ src/ src/sub/ src/sub/c.dll=c",
     .reports = UpdateFailed("sub/c.dll")},
    {.name = "empty file name (two spaces)",
     .line = "move  a.dll",
     .files = kA,
     .listing = "dest/ src/ src/a.dll=new",
     .reports = UpdateFailed("")},
    {.name = "move alone", .line = "move", .files = kA, .listing = "dest/ src/ src/a.dll=new", .throws = true},
    // del: removes a file of the target folder, never anything else.
    {.name = "del", .line = "del a.dll", .files = kDel, .listing = "dest/ src/ src/a.dll=new"},
    {.name = "DEL in capitals, name folded", .line = "DEL A.DLL", .files = kDel, .listing = "dest/ src/ src/a.dll=new"},
    {.name = "del in a sub-folder",
     .line = "del sub\\c.dll",
     .files = {{"dest/sub/c.dll", "c"}, {"dest/sub/d.dll", "d"}, {"src/", ""}},
     .listing = "dest/ dest/sub/ dest/sub/d.dll=d src/"},
    {.name = "del of names with 0x5C trail bytes (表, ソ, 能)",
     .line = "del 表/ソ能.txt",
     .files = {{"dest/表/ソ能.txt", "x"}, {"dest/表/能", "y"}, {"src/", ""}},
     .listing = "dest/ dest/表/ dest/表/能=y src/"},
    // A byte search for "\\" would read 表.. as 0x95, "..": a refusal.
    {.name = "del 表.. is the file 表 (trailing dots dropped), no \"..\" piece",
     .line = "del 表..",
     .files = {{"dest/表", "x"}, {"src/", ""}},
     .listing = "dest/ src/"},
    {.name = "del without a target folder does nothing",
     .line = "del a.dll",
     .target = "",
     .files = kDel,
     .listing = kDelUntouched},
    {.name = "del of a missing file: nothing, no report", .line = "del b.dll", .files = kDel, .listing = kDelUntouched},
    {.name = "del in a missing sub-folder: nothing, no report",
     .line = "del none/b.dll",
     .files = kDel,
     .listing = kDelUntouched},
    {.name = "del of a folder: stays, reported",
     .line = "del sub",
     .files = {{"dest/sub/", ""}, {"src/", ""}},
     .listing = "dest/ dest/sub/ src/",
     .reports = DeleteFailed("sub")},
    {.name = "del of an empty name (two spaces): the target folder stays, reported",
     .line = "del  a.dll",
     .files = kDel,
     .listing = kDelUntouched,
     .reports = DeleteFailed("")},
    {.name = "del of a file held open: stays, reported",
     .line = "del a.dll",
     .files = kDel,
     .hold = Hold::kOpen,
     .listing = kDelUntouched,
     .reports = DeleteFailed("a.dll")},
    {.name = "del ..: refused",
     .line = "del ../src/a.dll",
     .files = kDel,
     .listing = kDelUntouched,
     .reports = DeleteFailed("../src/a.dll")},
    {.name = "del ..\\ inside the name: refused",
     .line = "del sub\\..\\..\\src\\a.dll",
     .files = {{"src/a.dll", "new"}, {"dest/a.dll", "old"}, {"dest/sub/", ""}},
     .listing = "dest/ dest/a.dll=old dest/sub/ src/ src/a.dll=new",
     .reports = DeleteFailed("sub\\..\\..\\src\\a.dll")},
    {.name = "del ... (read as ..): refused",
     .line = "del .../src/a.dll",
     .files = kDel,
     .listing = kDelUntouched,
     .reports = DeleteFailed(".../src/a.dll")},
    {.name = "del of an absolute path: refused",
     .line = "del <scratch>/src/a.dll",
     .files = kDel,
     .listing = kDelUntouched,
     .reports = DeleteFailed("<scratch>/src/a.dll")},
    {.name = "del from the root of the drive: refused",
     .line = "del \\a.dll",
     .files = kDel,
     .listing = kDelUntouched,
     .reports = DeleteFailed("\\a.dll")},
    {.name = "del with a drive, no separator: refused",
     .line = "del C:a.dll",
     .files = kDel,
     .listing = kDelUntouched,
     .reports = DeleteFailed("C:a.dll")},
    {.name = "del alone", .line = "del", .files = kDel, .listing = kDelUntouched, .throws = true},
    // rd.
    {.name = "rd of an empty folder", .line = "rd sub", .files = {{"src/sub/", ""}}, .listing = "src/"},
    {.name = "rd of a folder with files",
     .line = "rd sub",
     .files = {{"src/sub/c.dll", "c"}},
     .listing = "src/ src/sub/ src/sub/c.dll=c"},
    {.name = "rd of a missing folder", .line = "rd sub", .files = {{"src/", ""}}, .listing = "src/"},
    {.name = "rd of 表", .line = "RD 表", .files = {{"src/表/", ""}}, .listing = "src/"},
    {.name = "rd alone", .line = "rd", .files = {{"src/sub/", ""}}, .listing = "src/ src/sub/", .throws = true},
    // cd.
    {.name = "cd into a folder",
     .line = "cd sub",
     .files = {{"src/sub/", ""}},
     .listing = "src/ src/sub/",
     .current = "src/sub"},
    {.name = "cd to the parent", .line = "cd ../", .files = {{"src/", ""}}, .listing = "src/", .current = ""},
    {.name = "cd into 表", .line = "Cd 表", .files = {{"src/表/", ""}}, .listing = "src/ src/表/", .current = "src/表"},
    {.name = "cd to a missing folder", .line = "cd none", .files = {{"src/", ""}}, .listing = "src/"},
    {.name = "cd alone", .line = "cd", .files = {{"src/sub/", ""}}, .listing = "src/ src/sub/", .throws = true},
};

// Works byte by byte, so a double-byte character whose second byte is 0x5C would be damaged. It is
// applied to the scratch folder's path only, never to the names in the cases.
std::string Slashed(std::string path) {
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

// Replaces every occurrence of marker. The search resumes behind the inserted text, so a
// replacement that contains the marker is not expanded again. The marker must not be empty: an
// empty one is found at every position and the loop would not end.
std::string Replaced(std::string text, const std::string& marker, const std::string& by) {
  for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + by.size())) {
    text.replace(at, marker.size(), by);
  }
  return text;
}

// Runs one line as the reader would: its keyword chooses the command.
void RunLine(const std::string& line, std::string& target_folder, platform::Reporter& reporter) {
  // The split is at every single space, so two spaces in a row make an empty token: `move  a.dll`
  // becomes "move", "", "a.dll", and the file name is the empty one.
  platform::StringList tokens;
  SplitTokens(line, " ", tokens);
  const std::optional<Command> command = NameCommand(tokens);
  // A fatal assertion leaves only this function; the caller goes on to its own checks, which then
  // run on an untouched tree.
  ASSERT_TRUE(command.has_value()) << line;
  CEudcLibrary eudc;
  ScriptRun run{reporter, eudc, target_folder};
  // The command's number is the index into kCommands, so the table's order must match the
  // enumeration. An InvalidArgumentError from the command passes through to the caller, which
  // decides whether it was expected.
  kCommands[static_cast<std::size_t>(*command)](tokens, run);
}

TEST(PlacementTest, LinesOfMoveDelRdAndCd) {
  for (const auto& c : kLineCases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, made inside the loop, so no case sees files that an earlier one
    // left behind.
    ScratchFolder scratch("deziza-placement-test");
    for (const auto& [path, content] : c.files) scratch.Make(path, content);
    platform::SetStartupValues(c.legacy, "test");
    // For target "dest" this gives the scratch path with "/" separators followed by "/dest". An
    // empty target stays empty instead of becoming the scratch folder, because no target folder is
    // a case of its own for move and del.
    std::string target = c.target.empty() ? "" : Slashed(scratch.Path()) + "/" + c.target;
    HANDLE held = INVALID_HANDLE_VALUE;
    if (c.hold == Hold::kOpen) {
      // Share mode 0 makes the system refuse other opens of the file, for deletion too, for as
      // long as this handle lives.
      held = CreateFileA((scratch / "dest/a.dll").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
      ASSERT_NE(held, INVALID_HANDLE_VALUE);
    }
    // Done after the files are made, since src/ must exist. Relative names in move, rd and cd
    // lines start from here.
    ASSERT_TRUE(SetCurrentDirectoryA((scratch / "src").c_str()));

    platform::RecordingReporter reporter;
    bool threw = false;
    try {
      RunLine(Replaced(c.line, "<scratch>", Slashed(scratch.Path())), target, reporter);
    } catch (const platform::InvalidArgumentError&) {
      threw = true;
    }
    // Closed before the checks: the listing below reads file contents, and this handle shares the
    // file with nobody. It comes after the try block, so it also runs when the line threw the
    // missing-token error.
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);

    EXPECT_EQ(threw, c.throws);
    EXPECT_EQ(scratch.Listing(true), c.listing);
    EXPECT_EQ(reporter.Text(), Replaced(c.reports, "<scratch>", Slashed(scratch.Path())));
    // Text added after the last refresh would make these two differ, although the full text alone
    // would look right.
    EXPECT_EQ(reporter.Refreshed(), reporter.Text()) << "every report is refreshed";
    EXPECT_EQ(reporter.RefreshCount(), c.reports.empty() ? 0 : 1);
    // The system gives the current folder with backslashes, so "src/sub" is turned round first.
    // Replacing bytes is enough here, because "/" never occurs as the second byte of a code page
    // 932 character.
    std::string current = c.current.empty() ? scratch.Path() : scratch / Replaced(c.current, "/", "\\");
    EXPECT_EQ(test::CurrentFolder(), current);
    EXPECT_EQ(target, c.target.empty() ? "" : Slashed(scratch.Path()) + "/" + c.target) << "commands keep it";
  }
  // The startup values belong to the whole process; the last case's would otherwise carry over
  // into later tests.
  platform::SetStartupValues(false, "");
}

TEST(PlacementTest, ReadOnlyDestinationIsReportedWhenTheSystemRefusesIt) {
  // Windows refuses to replace a read-only file; Wine, running as root here,
  // replaces it.  Either way the report says exactly whether it was placed.
  ScratchFolder scratch("deziza-placement-test");
  scratch.Make("src/a.dll", "new");
  scratch.Make("dest/a.dll", "old");
  // Set only after the content is written, since a read-only file could not be opened for writing.
  ASSERT_TRUE(SetFileAttributesA((scratch / "dest/a.dll").c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(SetCurrentDirectoryA((scratch / "src").c_str()));
  platform::SetStartupValues(false, "test");
  std::string target = Slashed(scratch.Path()) + "/dest";
  platform::RecordingReporter reporter;
  RunLine("move a.dll", target, reporter);
  // An empty report claims success, so the new content must be at the destination and gone from
  // src/. With a report, both files must be as they were. A silent failure or a report after a
  // successful move fails in either branch.
  if (reporter.Text().empty()) {
    EXPECT_EQ(scratch.Listing(true), "dest/ dest/a.dll=new src/");
  } else {
    EXPECT_EQ(reporter.Text(), UpdateFailed("a.dll"));
    EXPECT_EQ(scratch.Listing(true), "dest/ dest/a.dll=old src/ src/a.dll=new");
  }
  // Both outcomes pass, so the output records which one this system produced.
  std::printf("move over a read-only file: %s\n", reporter.Text().empty() ? "replaced" : "refused, reported");
}

TEST(PlacementTest, DelOfAReadOnlyFileAsMoveOverOne) {
  // Windows refuses to delete a read-only file, as it refuses to replace
  // one: the failure line, the file stays.  Wine here refuses the delete
  // too, though it lets a move replace the file (the test above); whichever
  // happens, the report says exactly that.
  ScratchFolder scratch("deziza-placement-test");
  // There is no src/ here and the current folder is not set: del looks in the target folder, so
  // neither plays a part.
  scratch.Make("dest/a.dll", "old");
  ASSERT_TRUE(SetFileAttributesA((scratch / "dest/a.dll").c_str(), FILE_ATTRIBUTE_READONLY));
  platform::SetStartupValues(false, "test");
  std::string target = Slashed(scratch.Path()) + "/dest";
  platform::RecordingReporter reporter;
  RunLine("del a.dll", target, reporter);
  // Again the report decides which tree is right: no text means dest/ is empty, the failure line
  // means the file is still there with its content.
  if (reporter.Text().empty()) {
    EXPECT_EQ(scratch.Listing(true), "dest/");
  } else {
    EXPECT_EQ(reporter.Text(), DeleteFailed("a.dll"));
    EXPECT_EQ(scratch.Listing(true), "dest/ dest/a.dll=old");
  }
  std::printf("del of a read-only file: %s\n", reporter.Text().empty() ? "removed" : "refused, reported");
}

}  // namespace
}  // namespace deziza::script
