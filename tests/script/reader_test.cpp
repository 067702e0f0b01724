// RunCommandScript on real scripts and files of the test prefix.  Each case
// starts in a fresh scratch folder holding src/ (the current folder, with the
// script "commands", a.dll, b.dll and sub/c.dll) and dest/.  move, rd and cd
// are the real commands; dir, eudc and exec are stand-ins that write down
// their tokens (dir also sets the target folder to its token 2).  Expected
// texts are code page 932 bytes (this file is compiled to code page 932).
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/errors.hpp"
#include "platform/file.hpp"
#include "platform/keyword.hpp"
#include "platform/process_values.hpp"
#include "platform/reporter.hpp"
#include "script/commands.hpp"
#include "script/dir_variables.hpp"
#include "script/line_model.hpp"
#include "script/script.hpp"
#include "script/tokens.hpp"
#include "test_support/operator_texts.hpp"
#include "test_support/windows_files.hpp"

namespace deziza::script {
namespace {

using platform::StringList;
using test::ScratchFolder;

std::string g_calls;  // what the stand-ins saw: "dir x|exec|"

// Tokens are joined by one space, so an empty token shows as a double space: "Exec prog.exe  -w"
// comes back unchanged. The closing "|" keeps the number and the order of the calls visible.
void Note(const StringList& tokens) {
  for (std::size_t i = 0; i < tokens.GetSize(); ++i) g_calls += (i ? " " : "") + tokens.GetAt(i);
  g_calls += "|";
}
// GetAt counts from 0, so GetAt(1) is the word after "dir"; the line must have it. The text is
// stored as written: "../dest" is relative to src/, and a later move reaches dest/ only while src/
// is current.
void FakeDir(const StringList& tokens, ScriptRun& run) {
  Note(tokens);
  run.target_folder = tokens.GetAt(1);
}
void FakeEudc(const StringList& tokens, ScriptRun&) { Note(tokens); }
void FakeExec(const StringList& tokens, ScriptRun&) { Note(tokens); }

// Starts from a copy of the real table, so move, rd and cd keep their own handlers. The entries
// are indexed by the value of Command, so the order of the table has to follow that enumeration.
constexpr CommandHandlers TestHandlers() {
  CommandHandlers handlers = kCommands;
  handlers[static_cast<std::size_t>(Command::kDir)] = FakeDir;
  handlers[static_cast<std::size_t>(Command::kEudc)] = FakeEudc;
  handlers[static_cast<std::size_t>(Command::kExec)] = FakeExec;
  return handlers;
}
constexpr CommandHandlers kTestCommands = TestHandlers();

// The listing of a run that changed nothing. It includes src/commands, so cases where that name is
// absent or a folder spell out their own.
const std::string kStart = "dest/ src/ src/a.dll src/b.dll src/commands src/sub/ src/sub/c.dll";

// kLocked writes the script just as kPresent does and then holds it open without sharing; kFolder
// puts a folder in the place of the file.
enum class Script { kPresent, kMissing, kLocked, kFolder };

struct ReaderCase {
  std::string name;
  std::string script = {};
  Script file = Script::kPresent;
  bool target = true;  // the run starts with dest/ as target folder (as after a dir line)
  // Outcome.
  bool ran = true;      // RunCommandScript passed; else it refused: kScriptNotOpened, naming "commands"
  // When this is set, `ran` is not looked at, since no result comes back from the call.
  bool throws = false;  // the missing-token error left it
  std::string listing = {};
  std::string calls = {};
  std::string reports = {};
  // Relative to the scratch folder and written with "/"; the test turns it into the system's
  // spelling before comparing.
  std::string current = "src";
};

// An empty line has no tokens and throws, while a line of one space has one empty token, names no
// command and is passed over. Leading spaces likewise make the first token empty, so that move
// does not run. In "Ctrl-Z ends the script" the bytes after 0x1A include an empty line, which
// would throw if it were read. The literal with "\x1A" is cut before "b" because a hex escape
// would take the "b" as a further digit.
const ReaderCase kCases[] = {
    {.name = "empty script", .script = "", .listing = kStart},
    {.name = "last line without line end",
     .script = "move a.dll\r\nmove b.dll",
     .listing = "dest/ dest/a.dll dest/b.dll src/ src/commands src/sub/ src/sub/c.dll"},
    {.name = "bare LF line ends",
     .script = "move a.dll\nmove b.dll\n",
     .listing = "dest/ dest/a.dll dest/b.dll src/ src/commands src/sub/ src/sub/c.dll"},
    {.name = "empty line between two moves",
     .script = "move a.dll\r\n\r\nmove b.dll\r\n",
     .throws = true,
     .listing = "dest/ dest/a.dll src/ src/b.dll src/commands src/sub/ src/sub/c.dll"},
    {.name = "a line of one space",
     .script = " \r\nmove a.dll\r\n",
     .listing = "dest/ dest/a.dll src/ src/b.dll src/commands src/sub/ src/sub/c.dll"},
    {.name = "leading spaces",
     .script = "  move a.dll\r\nmove b.dll\r\n",
     .listing = "dest/ dest/b.dll src/ src/a.dll src/commands src/sub/ src/sub/c.dll"},
    {.name = "keywords in capitals",
     .script = "MOVE a.dll\r\nMove b.dll\r\n",
     .listing = "dest/ dest/a.dll dest/b.dll src/ src/commands src/sub/ src/sub/c.dll"},
    {.name = "a tab where the space belongs",
     .script = "move\ta.dll\r\nmove b.dll\r\n",
     .listing = "dest/ dest/b.dll src/ src/a.dll src/commands src/sub/ src/sub/c.dll"},
    {.name = "unknown and near keywords do nothing",
     .script = "mov a.dll\r\nmove2 a.dll\r\ncopy a.dll\r\n\x82\x8D\x82\x8F\x82\x96\x82\x85 a.dll\r\n",
     .listing = kStart},
    {.name = "cd alone",
     .script = "move a.dll\r\ncd\r\nmove b.dll\r\n",
     .throws = true,
     .listing = "dest/ dest/a.dll src/ src/b.dll src/commands src/sub/ src/sub/c.dll"},
    {.name = "exec alone goes on",
     .script = "exec\r\nmove a.dll\r\n",
     .listing = "dest/ dest/a.dll src/ src/b.dll src/commands src/sub/ src/sub/c.dll",
     .calls = "exec|"},
    {.name = "Ctrl-Z ends the script",
     .script = "move a.dll\r\n\x1Amove b.dll\r\n\r\n",
     .listing = "dest/ dest/a.dll src/ src/b.dll src/commands src/sub/ src/sub/c.dll"},
    {.name = "Ctrl-Z inside a line",
     .script = "move a.dll\x1A"
               "b\r\nmove b.dll\r\n",
     .listing = "dest/ dest/a.dll src/ src/b.dll src/commands src/sub/ src/sub/c.dll"},
    {.name = "dispatch in table order, tokens as written",
     .script = "DIR ../dest -nmd\r\neudc true\r\nExec prog.exe  -w\r\nrd\tx\r\n",
     .listing = kStart,
     .calls = "DIR ../dest -nmd|eudc true|Exec prog.exe  -w|"},
    {.name = "target folder carried from line to line",
     .script = "move a.dll\r\ndir ../dest\r\nmove b.dll\r\n",
     .target = false,
     .listing = "dest/ dest/b.dll src/ src/commands src/sub/ src/sub/c.dll",
     .calls = "dir ../dest|"},
    {.name = "current folder carried from line to line",
     .script = "cd sub\r\nmove c.dll\r\ncd ../\r\nrd sub\r\nmove a.dll\r\n",
     .listing = "dest/ dest/a.dll dest/c.dll src/ src/b.dll src/commands"},
    {.name = "cd to a missing folder: moves look in the same folder",
     .script = "cd none\r\nmove a.dll\r\nmove c.dll\r\n",
     .listing = "dest/ dest/a.dll src/ src/b.dll src/commands src/sub/ src/sub/c.dll",
     .reports = (test::texts::kUpdateFailed + "c.dll\r\n")},
    {.name = "ends where the last cd led",
     .script = "cd sub\r\nmove c.dll\r\n",
     .listing = "dest/ dest/c.dll src/ src/a.dll src/b.dll src/commands src/sub/",
     .current = "src/sub"},
    {.name = "reports of several lines, in order",
     .script = "move x.dll\r\nmove a.dll\r\nmove y.dll\r\n",
     .listing = "dest/ dest/a.dll src/ src/b.dll src/commands src/sub/ src/sub/c.dll",
     .reports = (test::texts::kUpdateFailed + "x.dll\r\n" + test::texts::kUpdateFailed + "y.dll\r\n")},
    {.name = "no commands file",
     .file = Script::kMissing,
     .ran = false,
     .listing = "dest/ src/ src/a.dll src/b.dll src/sub/ src/sub/c.dll"},
    {.name = "commands is a folder",
     .file = Script::kFolder,
     .ran = false,
     .listing = "dest/ src/ src/a.dll src/b.dll src/commands/ src/sub/ src/sub/c.dll"},
    {.name = "commands locked by another program",
     .script = "move a.dll\r\n",
     .file = Script::kLocked,
     .ran = false,
     .listing = kStart},
};

TEST(ReaderTest, ScriptsAndTheirEffects) {
  platform::SetStartupValues(false, "test");
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Made anew inside the loop, so files that one case moves or deletes are back for the next.
    ScratchFolder scratch("deziza-reader-test");
    for (const char* name : {"src/a.dll", "src/b.dll", "src/sub/c.dll", "dest/"}) scratch.Make(name);
    if (c.file == Script::kFolder) scratch.Make("src/commands/");
    if (c.file == Script::kPresent || c.file == Script::kLocked) scratch.Make("src/commands", c.script);
    HANDLE locked = INVALID_HANDLE_VALUE;
    if (c.file == Script::kLocked) {
      // Share mode 0 refuses any further open while this handle lives, even from the same process,
      // so the reader's own open fails.
      locked = CreateFileA((scratch / "src/commands").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
      // Without the lock the script would simply run, and the case would no longer test a refusal.
      ASSERT_NE(locked, INVALID_HANDLE_VALUE);
    }
    // RunCommandScript is given no path and looks for "commands" in the current folder, so this
    // has to come before the call. The setting belongs to the whole process and cd lines change
    // it, so each case sets it again.
    ASSERT_TRUE(SetCurrentDirectoryA((scratch / "src").c_str()));
    g_calls.clear();

    platform::RecordingReporter reporter;
    CEudcLibrary eudc;
    // Empty means that no dir line has run yet, and a move then deletes its file. In "target
    // folder carried from line to line" a.dll is therefore in neither folder at the end, while
    // b.dll, moved after the dir line, is in dest/.
    std::string target = c.target ? scratch / "dest" : "";
    // Owned by the test and passed by reference, so whether the file was left open can still be
    // checked after the call.
    platform::StdioFile script;
    platform::StepResult refused;
    bool threw = false;
    try {
      refused = RunCommandScript(reporter, eudc, target, script, kTestCommands);
    } catch (const platform::InvalidArgumentError&) {
      // Needed as a flag of its own: a throw skips the assignment, and `refused` stays empty, just
      // as after a run that passed. An exception of another type is not caught here and fails the
      // test.
      threw = true;
    }
    // Released before the scratch folder goes, since a file held without delete sharing cannot be
    // deleted.
    if (locked != INVALID_HANDLE_VALUE) CloseHandle(locked);

    EXPECT_EQ(threw, c.throws);
    if (!c.throws) {
      // The result holds a value only on refusal, so an empty one means the script ran.
      EXPECT_EQ(!refused, c.ran);
      if (refused) {
        EXPECT_EQ(refused->reason, platform::RefusalReason::kScriptNotOpened);
        EXPECT_EQ(refused->subject, "commands");
      }
      // A script that ran is left open for the run's clean-up.
      EXPECT_EQ(script.IsOpen(), c.ran);
    }
    EXPECT_EQ(g_calls, c.calls);
    EXPECT_EQ(reporter.Text(), c.reports);
    // Text that was reported but is absent from what was refreshed fails the case.
    EXPECT_EQ(reporter.Refreshed(), reporter.Text());
    std::string current = scratch / c.current;
    for (char& ch : current) {
      // Windows gives the current folder with backslashes, so "src/sub" has to become "src\sub"
      // for the comparison.
      if (ch == '/') ch = '\\';
    }
    EXPECT_EQ(test::CurrentFolder(), current);
    // Also reached after a refusal, when the file was never opened.
    script.Close();
    EXPECT_EQ(scratch.Listing(), c.listing);
  }
}

// Leaves out the handler argument, so the default table is used; the script therefore keeps to cd,
// move and rd. c.dll leaves src/sub before rd removes that folder, "foo" passes without a report,
// and only the missing file is reported.
TEST(ReaderTest, TheInstallersTableRunsTheRealCommands) {
  ScratchFolder scratch("deziza-reader-test");
  scratch.Make("src/sub/c.dll", "c");
  scratch.Make("dest/");
  scratch.Make("src/commands", "cd sub\r\nmove c.dll\r\ncd ../\r\nrd sub\r\nfoo\r\nmove nothing.dll\r\n");
  ASSERT_TRUE(SetCurrentDirectoryA((scratch / "src").c_str()));
  platform::RecordingReporter reporter;
  CEudcLibrary eudc;
  // An absolute path, so the move made from inside src/sub still finds dest/.
  std::string target = scratch / "dest";
  platform::StdioFile script;
  EXPECT_FALSE(RunCommandScript(reporter, eudc, target, script).has_value());
  script.Close();
  // With true the listing adds "=" and the content to each file, which shows that c.dll arrived
  // with its byte "c".
  EXPECT_EQ(scratch.Listing(true), "dest/ dest/c.dll=c src/ src/commands=" + scratch.Content("src/commands"));
  EXPECT_EQ(reporter.Text(), (test::texts::kUpdateFailed + "nothing.dll\r\n"));
}

TEST(ReaderTest, KeywordsCompareAsTheSystemComparesThem) {
  // The reader compares keywords without the system's tables, so that the
  // package builder on Linux names the same commands; under code page 932
  // the system's comparison must agree for every keyword.
  const std::string tokens[] = {"move",     "MOVE", "mOvE", "mov",      "moved",   "ｍｏｖｅ", "ＭＯＶＥ", "move\x81",
                                "\x81move", "rd",   "RD",   "ｒｄ",     "exec",    "EXEC",     "eXec",     "ｅｘｅｃ",
                                "cd",       "CD",   "ｃｄ", "dir",      "DIR",     "ｄｉｒ",   "eudc",     "EUDC",
                                "ｅｕｄｃ", "",     " ",    "\xCD\xC4", "\x8D\x83"};
  // Only agreement is checked, for matches and mismatches alike. 0x81 is a lead byte in code page
  // 932: in "\x81move" it takes the "m" as its second byte, and in "move\x81" it stands without
  // one.
  for (const auto& token : tokens) {
    for (const CommandInfo& command : kCommandTable) {
      EXPECT_EQ(IsKeyword(token, command.keyword), platform::KeywordEquals(token, command.keyword))
          << token << " / " << command.keyword;
    }
  }
}

TEST(ReaderTest, FlagsWordsAndVariablesCompareAsTheSystemComparesThem) {
  // The same for the words the handlers compare through the script model.
  std::vector<std::string_view> words = {kNotOnLegacyFlag, kReplaceOnlyFlag, kWaitFlag, kHiddenFlag, "true", "false"};
  // Taken from the table, so a variable added there is compared without a change here.
  for (const DirVariable& variable : kDirVariables) words.push_back(variable.name);
  const std::string tokens[] = {
      "-nmxp",    "-NMXP",     "－ｎｍｘｐ",  "-nmne",      "-NmNe",    "-nmn",           "-w",
      "-W",       "－Ｗ",      "-h",          "-H",         "-hh",      "true",           "TRUE",
      "ｔｒｕｅ", "False",     "ＦＡＬＳＥ",  "%voriv32",   "%VORIV32", "％ｖｏｒｉｖ32", "%Font",
      "%scrfont", "%ZIVIRUZE", "%roraredaro", "%zazurover", "%fldlink", "%MAST",          "%mast\x81",
      "",         "\xCD\xC4"};
  for (const auto& token : tokens) {
    for (const std::string_view word : words) {
      // Each token meets each word, so a flag is also compared with variable names and with "true"
      // and "false".
      EXPECT_EQ(IsKeyword(token, word), platform::KeywordEquals(token, word)) << token << " / " << word;
    }
  }
}

}  // namespace
}  // namespace deziza::script
