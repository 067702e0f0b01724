// The update run end to end: real packages made with deziza-pack, the real
// installer, pressed and read through its dialog by the test driver.  Every
// case has its own start and temporary folders; the suite's folders on C:
// are shared, so the history log is compared before and after each press.
// This file is compiled to code page 932.
#include <gtest/gtest.h>
#include <windows.h>

#include <regex>
#include <string>

#include "run_support.hpp"
#include "test_support/dll_image.hpp"
#include "test_support/operator_texts.hpp"

namespace deziza::runtest {
namespace {

// Runs the installer's update through its dialog and checks what it leaves in the panel, on disk,
// in the history log and on the install button. A test writes a script and files into its package
// source, packs and launches the result, presses the button, then compares the panel text and the
// files. The fixture reads the shared log before the press, so a test sees just the text added
// since. Two outcomes recur: a completed run ends with the completion texts, one history line and
// a disabled button, while a stopped run adds no history line and leaves the button enabled for
// another press.
const std::string kOsLine = "OS:Windows Vista, 7 or Later\r\n";
using test::texts::kNotPacked;
const std::string& kExpanderUnusable = test::texts::kExpanderUnavailable;
const std::string kLog = std::string(kModernRoot) + "\\Voriv32Update.log";

// "YYYY/MM/DD hh:mm:ss NAME\r\n" lines, any number.
::testing::AssertionResult HistoryLines(const std::string& added, const std::string& name, int count) {
  // The name goes into the pattern as it is, so callers escape its special characters, as in
  // "atl24240415\\.exe"; a bare dot would match any character.
  const std::regex line("\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d " + name + "\\r\\n");
  std::string expected_pattern;
  std::string rest = added;
  for (int i = 0; i < count; ++i) {
    std::smatch match;
    // match_continuous ties the match to the start of what is left. Without it the search would
    // skip stray text in front of a line and accept it.
    if (!std::regex_search(rest, match, line, std::regex_constants::match_continuous)) {
      return ::testing::AssertionFailure()
             << "line " << i + 1 << " is not a history line of " << name << " in \"" << added << "\"";
    }
    // The suffix refers into rest; it becomes a string of its own before rest is replaced.
    rest = match.suffix();
  }
  // Whatever is left after count lines fails the check, whether a further line or a fragment. A
  // count of 0 accepts just an empty string.
  if (!rest.empty()) return ::testing::AssertionFailure() << "more than " << count << " lines: \"" << added << "\"";
  return ::testing::AssertionSuccess();
}

class UpdateRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The guard member is constructed before SetUp runs, so it notes a missing root before this
    // line creates it. Creating the root any earlier would make the guard keep it.
    drive::MakeFolders(kModernRoot);
    log_before_ = ReadBytes(kLog);
  }
  // What the run added to the history log.
  std::string LogAdded() const {
    const std::string now = ReadBytes(kLog);
    // The earlier text must still be the beginning of the log: "AB" growing to "ABC" gives "C". A
    // log that was shortened or rewritten gives the marker text instead, which fails both the
    // comparison with "" and HistoryLines.
    if (now.compare(0, log_before_.size(), log_before_) != 0) return "<earlier lines changed>";
    return now.substr(log_before_.size());
  }
  static bool InstallEnabled(const drive::Installer& installer) { return IsWindowEnabled(installer.Control(IDOK)); }

  SuiteFoldersGuard guard_;
  std::string log_before_;
};

TEST_F(UpdateRunTest, TypicalPackagePlacesItsFilesAndCleansUp) {
  const std::string lay = std::string(kModernRoot) + "\\LAY";
  // LAY lies under the shared root and not in the case's own folder, so an earlier run may have
  // left files there. With it gone, the files read below can have come from this run alone.
  RemoveTree(lay);
  RunFolders f("deziza-run-typical-");
  // The order matters: the moves take their files from voriv32, and "cd ../" has to come before rd
  // because rd names voriv32 from the folder above it. The script must remove voriv32 itself,
  // since a completed run leaves such a sub-folder in place and the scratch folder would then stay
  // too.
  f.WriteSource("commands",
                "cd voriv32\r\ndir %voriv32/LAY\r\nmove 標準.ffl\r\nmove 予定表.csv\r\ncd ../\r\nrd voriv32\r\n");
  f.WriteSource("voriv32/標準.ffl", "layout\r\n");
  // In code page 932 the second byte of 予 and of 表 is 0x5C, the same as a backslash. A path split
  // byte by byte would break inside this name.
  f.WriteSource("voriv32/予定表.csv", "1,2,3\r\n");
  auto installer = f.Launch(f.Pack("atl24240415.exe"));

  ASSERT_EQ(installer->Press(IDOK), drive::Pressed::kHandled);
  EXPECT_EQ(installer->ControlText(kPanel), kOsLine + (test::texts::kFolderCreated + "C:/Voriv32/pgm/LAY\r\n") +
                                                (test::texts::kFolderChanged + "C:/Voriv32/pgm/LAY\r\n") +
                                                CompletedTail());
  EXPECT_EQ(ReadBytes(lay + "\\標準.ffl"), "layout\r\n");
  EXPECT_EQ(ReadBytes(lay + "\\予定表.csv"), "1,2,3\r\n");
  for (const std::string& placed : {lay, lay + "\\標準.ffl", lay + "\\予定表.csv"}) {
    EXPECT_TRUE(GrantsEveryone(placed)) << placed;
  }
  EXPECT_TRUE(HistoryLines(LogAdded(), "atl24240415\\.exe", 1));
  EXPECT_FALSE(Exists(f.Scratch())) << "the scratch folder stayed";
  EXPECT_FALSE(Exists(f.Tmp() + "temp.lzh"));
  EXPECT_FALSE(InstallEnabled(*installer));
  ExpectCaretAtEnd(*installer);
  EXPECT_TRUE(installer->Close());
  // The guard keeps a root that existed before the test, so LAY has to be removed here.
  RemoveTree(lay);
}

// Packages of every method the tools write (8, 32 and 64 KiB windows) are
// expanded and placed byte for byte; the file's repeats lie 40,000 bytes
// apart, so only the largest window finds them.
TEST_F(UpdateRunTest, EveryMethodOfThePackerIsExpanded) {
  std::string block;
  // Takes the top byte of each 32-bit step; unsigned overflow simply wraps. The lowest byte of
  // this generator repeats every 256 steps, which would put repeats within reach of the small
  // windows as well.
  for (unsigned i = 1; block.size() < 40000; i = i * 1103515245u + 12345u) block += static_cast<char>(i >> 24);
  std::string distant;
  // Four copies make 160,000 bytes. The distance of 40,000 between repeats is more than 32,768 (32
  // KiB) and less than 65,536 (64 KiB).
  for (int i = 0; i < 4; ++i) distant += block;
  std::string text;
  // The 97 different lines take 10 * 22 + 87 * 23 = 2,221 bytes before they repeat, so these
  // repeats are within reach of even the 8 KiB window.
  for (int i = 0; text.size() < 100000; ++i) text += "line " + std::to_string(i % 97) + " of the layout\r\n";
  for (const char* method : {"lh5", "lh6", "lh7"}) {
    SCOPED_TRACE(method);
    RunFolders f("deziza-run-method-");
    const std::string dest = f.Root() + "\\dest";
    f.WriteSource("commands", "cd data\r\ndir " + dest + "\r\nmove far.bin\r\nmove text.txt\r\ncd ../\r\nrd data\r\n");
    f.WriteSource("data/far.bin", distant);
    f.WriteSource("data/text.txt", text);
    auto installer = f.Launch(f.Pack("atl24240415.exe", {}, {}, std::string("--method ") + method));

    ASSERT_EQ(installer->Press(IDOK), drive::Pressed::kHandled);
    EXPECT_EQ(installer->ControlText(kPanel), kOsLine + test::texts::kFolderCreated + dest +
                                                  ("\r\n" + test::texts::kFolderChanged) + dest + "\r\n" +
                                                  CompletedTail());
    EXPECT_EQ(ReadBytes(dest + "\\far.bin"), distant);
    EXPECT_EQ(ReadBytes(dest + "\\text.txt"), text);
    EXPECT_TRUE(installer->Close());
  }
}

// A failed move is reported and counted but does not stop the script. The 30 names are not in the
// package, so the panel holds 30 failure lines between the folder reports and a tail that gives
// the count, and the run still counts as completed.
TEST_F(UpdateRunTest, ACompletedRunWithErrorsShowsItsLastLine) {
  RunFolders f("deziza-run-errors-");
  const std::string dest = f.Root() + "\\dest";
  std::string script = "dir " + dest + "\r\n";
  std::string reports = test::texts::kFolderCreated + dest + ("\r\n" + test::texts::kFolderChanged) + dest + "\r\n";
  for (int i = 0; i < 30; ++i) {
    script += "move missing" + std::to_string(i) + ".txt\r\n";
    reports += (test::texts::kUpdateFailed + "missing") + std::to_string(i) + ".txt\r\n";
  }
  f.WriteSource("commands", script);
  auto installer = f.Launch(f.Pack("atl24240415.exe"));

  ASSERT_EQ(installer->Press(IDOK), drive::Pressed::kHandled);
  EXPECT_EQ(installer->ControlText(kPanel), kOsLine + reports + CompletedTail(30));
  EXPECT_TRUE(HistoryLines(LogAdded(), "atl24240415\\.exe", 1)) << "errors do not keep the line out";
  EXPECT_FALSE(InstallEnabled(*installer));
  ExpectCaretAtEnd(*installer);
}

// A zero byte in a name of the script reaches the report whole, as "?", and
// the next report keeps its own line.
TEST_F(UpdateRunTest, AZeroByteInAReportIsShownAndEndsNothing) {
  RunFolders f("deziza-run-zero-");
  const std::string dest = f.Root() + "\\dest";
  // The zero byte is appended as a string of length one. Written inside the literal it would end
  // the text there, because a literal is added only up to its first zero.
  f.WriteSource("commands", "dir " + dest + "\r\nmove a" + std::string(1, '\0') + "b.txt\r\nmove c.txt\r\n");
  auto installer = f.Launch(f.Pack("atl24240415.exe"));

  ASSERT_EQ(installer->Press(IDOK), drive::Pressed::kHandled);
  EXPECT_EQ(installer->ControlText(kPanel),
            kOsLine + test::texts::kFolderCreated + dest + ("\r\n" + test::texts::kFolderChanged) + dest +
                ("\r\n" + test::texts::kUpdateFailed + "a?b.txt\r\n" + test::texts::kUpdateFailed + "c.txt\r\n") +
                CompletedTail(2));
}

// Runs that stop before the script: a report, no history line, the install
// button still enabled.
TEST_F(UpdateRunTest, StopsBeforeTheScriptLeaveTheButtonEnabled) {
  // With an empty report_end the report must equal report_start exactly. Otherwise only its
  // beginning and its end are compared, and the text between them is free.
  struct Case {
    const char* name;
    std::string (*make)(RunFolders& f);
    std::string report_start, report_end;
    bool leaves_archive;  // temp.lzh stays in the temporary folder
  } cases[] = {
      {"not packed", [](RunFolders& f) { return drive::CopyPackage(DEZIZA_EXE, f.Start(), "atl24240415.exe"); },
       kNotPacked, "", false},
      {"archive region that is no archive",
       [](RunFolders& f) { return f.Assemble("atl24240415.exe", "this is no LHA archive"); }, kExpanderUnusable, "",
       true},
      {"corrupt archive",
       [](RunFolders& f) {
         f.WriteSource("commands", "cd data\r\n");
         std::string data;
         // Bytes like these hardly compress, so big.bin fills nearly the whole archive region and
         // the middle of the region falls into its data.
         for (unsigned i = 0; data.size() < 40000; i = i * 1103515245u + 12345u) data += static_cast<char>(i >> 24);
         f.WriteSource("data/big.bin", data);
         const std::string exe = f.Pack("atl24240415.exe");
         // Damage a byte in the middle of the archive region.
         std::string bytes = ReadBytes(exe);
         // The trailer is the last 19 bytes. Its first field is the start of the archive region
         // and the field 4 bytes on is the region's length. Three bytes of each are read, lowest
         // first, which is enough for values below 16 MiB. The casts keep bytes from 0x80 up from
         // turning negative and filling the higher bits.
         const std::size_t trailer = bytes.size() - 19;
         const auto field = [&](std::size_t at) {
           return static_cast<std::size_t>(static_cast<unsigned char>(bytes[at]) |
                                           static_cast<unsigned char>(bytes[at + 1]) << 8 |
                                           static_cast<unsigned char>(bytes[at + 2]) << 16);
         };
         // A start of 0x12000 and a length of 0xA000 would pick the byte at 0x17000. XOR with a
         // value other than zero changes the byte whatever it was, and the file keeps its size.
         bytes[field(trailer) + field(trailer + 4) / 2] ^= 0x55;
         WriteBytes(exe, bytes);
         return exe;
       },
       test::texts::kDamagedMember, test::texts::kCannotContinue, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunFolders f("deziza-run-stop-");
    auto installer = f.Launch(c.make(f));
    ASSERT_EQ(installer->Press(IDOK), drive::Pressed::kHandled);
    const std::string panel = installer->ControlText(kPanel);
    // The OS line is cut off by its length; min keeps substr from throwing when the panel is
    // shorter than that.
    const std::string report = panel.substr(std::min(panel.size(), kOsLine.size()));
    EXPECT_EQ(report.rfind(c.report_start, 0), 0u) << report;
    if (!c.report_end.empty()) {
      EXPECT_TRUE(report.size() >= c.report_end.size() &&
                  report.compare(report.size() - c.report_end.size(), std::string::npos, c.report_end) == 0)
          << report;
    } else {
      EXPECT_EQ(report, c.report_start);
    }
    EXPECT_TRUE(InstallEnabled(*installer));
    // log_before_ is not read again between these cases, because none of them may add a line.
    EXPECT_EQ(LogAdded(), "");
    EXPECT_EQ(Exists(f.Tmp() + "temp.lzh"), c.leaves_archive);
    EXPECT_FALSE(Exists(f.Scratch() + "\\data")) << "a damaged archive reached the scratch folder";
    EXPECT_FALSE(installer->FindMessageBox().has_value());
  }
}

// The lines before the empty one are carried out and stay done; those after it are not. The run
// neither completes nor cleans up, so b.txt and the script remain in the scratch folder.
TEST_F(UpdateRunTest, AnEmptyLineEndsTheRunWithTheMessageBox) {
  RunFolders f("deziza-run-emptyline-");
  const std::string dest = f.Root() + "\\dest";
  f.WriteSource("commands",
                "cd voriv32\r\ndir " + dest + "\r\nmove a.txt\r\n\r\nmove b.txt\r\ncd ../\r\nrd voriv32\r\n");
  f.WriteSource("voriv32/a.txt", "a");
  f.WriteSource("voriv32/b.txt", "b");
  auto installer = f.Launch(f.Pack("atl24240415.exe"));

  // The press is still open while the box is up, so the checks up to the dismissal see the state
  // at the empty line.
  ASSERT_EQ(installer->Press(IDOK), drive::Pressed::kMessageBox);
  const drive::MessageBoxInfo box = installer->WaitForMessageBox();
  // The caption is the package's file name without its extension.
  EXPECT_EQ(box.caption, "atl24240415");
  EXPECT_EQ(box.text, "引数が正しくありません。");
  EXPECT_TRUE(Exists(dest + "\\a.txt")) << "the line before was not done";
  EXPECT_FALSE(Exists(dest + "\\b.txt")) << "the line after was done";
  EXPECT_TRUE(Exists(f.Scratch() + "\\voriv32\\b.txt"));
  EXPECT_TRUE(Exists(f.Scratch() + "\\commands"));
  EXPECT_EQ(LogAdded(), "");

  ASSERT_EQ(installer->DismissMessageBox(box), drive::Pressed::kHandled);
  EXPECT_TRUE(IsWindow(installer->Dialog())) << "the dialog closed";
  EXPECT_TRUE(InstallEnabled(*installer));
  EXPECT_EQ(installer->ControlText(kPanel),
            kOsLine + test::texts::kFolderCreated + dest + ("\r\n" + test::texts::kFolderChanged) + dest + "\r\n");
  EXPECT_EQ(LogAdded(), "");
  EXPECT_TRUE(Exists(f.Scratch() + "\\commands"));
}

// Scripts that run to their end, whatever they leave behind.
TEST_F(UpdateRunTest, ScriptsThatReachTheirEndComplete) {
  struct Case {
    const char* name;
    const char* script;
    bool scratch_left;  // the scratch folder (and "commands" in it) stays
  } cases[] = {
      {"empty script", "", false},
      // "commands" is looked for in voriv32, "../" leads into the scratch
      // folder, and "Duverev" is looked for inside it.
      {"script ending in a sub-folder", "cd voriv32\r\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each of these cases adds a history line of its own. Without reading the log again, the
    // second case would find two lines where one is expected.
    log_before_ = ReadBytes(kLog);
    RunFolders f("deziza-run-end-");
    f.WriteSource("commands", c.script);
    f.WriteSource("voriv32/keep.txt", "k");
    auto installer = f.Launch(f.Pack("atl24240415.exe"));
    ASSERT_EQ(installer->Press(IDOK), drive::Pressed::kHandled);
    EXPECT_EQ(installer->ControlText(kPanel), kOsLine + CompletedTail());
    EXPECT_TRUE(HistoryLines(LogAdded(), "atl24240415\\.exe", 1));
    EXPECT_EQ(Exists(f.Scratch() + "\\commands"), c.scratch_left);
    // This holds for the empty script as well: its "commands" is gone, but the expanded sub-folder
    // keeps the scratch folder in existence.
    EXPECT_TRUE(Exists(f.Scratch() + "\\voriv32\\keep.txt")) << "nothing removes what the script left";
    EXPECT_FALSE(InstallEnabled(*installer));
  }
}

TEST_F(UpdateRunTest, TheLibraryCopyIsDeletedOnlyWhenThisRunWroteIt) {
  RunFolders f("deziza-run-library-");
  const std::string image = f.Root() + "\\library.bin";
  WriteBytes(image, deziza::test::DllImage("library image"));
  f.WriteSource("commands", "");
  const std::string exe = f.Pack("atl24240415.exe", image);
  const std::string copy = f.Start() + "\\UNLHA32.DLL";

  {
    SCOPED_TRACE("nothing at the library path");
    auto installer = f.Launch(exe);
    ASSERT_EQ(installer->Press(IDOK), drive::Pressed::kHandled);
    EXPECT_EQ(installer->ControlText(kPanel), kOsLine + CompletedTail());
    EXPECT_FALSE(Exists(copy)) << "the copy this run wrote stayed";
  }
  {
    SCOPED_TRACE("a library already there");
    // The content differs from the packed image, so the comparison below fails if the run
    // overwrites the file as well as if it deletes it.
    WriteBytes(copy, "the operator's own");
    auto installer = f.Launch(exe);
    ASSERT_EQ(installer->Press(IDOK), drive::Pressed::kHandled);
    EXPECT_EQ(installer->ControlText(kPanel), kOsLine + CompletedTail());
    EXPECT_EQ(ReadBytes(copy), "the operator's own");
  }
}

// A stop in expansion leaves the temporary folder current: the next press
// takes it as its start folder and writes the library copy there.
TEST_F(UpdateRunTest, ASecondPressAfterAnEarlyStopStartsInTheTemporaryFolder) {
  RunFolders f("deziza-run-again-");
  auto installer = f.Launch(f.Assemble("atl24240415.exe", "no archive", "LIBRARY"));

  ASSERT_EQ(installer->Press(IDOK), drive::Pressed::kHandled);
  EXPECT_EQ(installer->ControlText(kPanel), kOsLine + kExpanderUnusable);
  EXPECT_EQ(ReadBytes(f.Start() + "\\UNLHA32.DLL"), "LIBRARY") << "a stopped run leaves its library copy";
  // Shows that the copy found in the temporary folder further down was written by the second
  // press.
  EXPECT_FALSE(Exists(f.Tmp() + "UNLHA32.DLL"));

  ASSERT_EQ(installer->Press(IDOK), drive::Pressed::kHandled);
  // The panel keeps its text between presses, and the second press adds its report without another
  // OS line.
  EXPECT_EQ(installer->ControlText(kPanel), kOsLine + kExpanderUnusable + kExpanderUnusable);
  EXPECT_EQ(ReadBytes(f.Tmp() + "UNLHA32.DLL"), "LIBRARY");
  EXPECT_TRUE(InstallEnabled(*installer));
}

TEST_F(UpdateRunTest, AWaitedProgramBlocksTheRunUntilItEnds) {
  RunFolders f("deziza-run-exec-");
  ASSERT_EQ(f.Root().find(' '), std::string::npos) << "script tokens cannot hold spaces";
  const std::string dest = f.Root() + "\\dest", started = f.Root() + "\\started", release = f.Root() + "\\release";
  // The two paths are a handshake with the program: the test waits for started to appear, and
  // creating release lets the program end. The move comes after the exec, so after.txt in dest
  // shows that the run has gone on.
  f.WriteSource("commands", "dir " + dest + "\r\nexec tools/probe.exe -w wait " + started + " " + release +
                                "\r\ncd tools\r\nmove after.txt\r\n");
  f.WriteSource("tools/probe.exe", ReadBytes(DEZIZA_RUN_PROBE));
  f.WriteSource("tools/after.txt", "after");
  auto installer = f.Launch(f.Pack("atl24240415.exe"));

  // With a wait of 0 the press is reported as busy at once, which leaves the test free to act
  // while the run is blocked.
  ASSERT_EQ(installer->Press(IDOK, 0), drive::Pressed::kBusy);
  // Waits at most 300 * 100 ms, that is 30 seconds, for the program to start.
  for (int i = 0; i < 300 && !Exists(started); ++i) Sleep(100);
  ASSERT_TRUE(Exists(started)) << "the program did not start";
  // The dialog answers while the run waits, but the run goes no further.
  DWORD_PTR ignored = 0;
  // WM_NULL does nothing, but it is answered only if the dialog's thread still handles messages,
  // here within 500 ms.
  EXPECT_TRUE(SendMessageTimeoutA(installer->Dialog(), WM_NULL, 0, 0, SMTO_NORMAL, 500, &ignored));
  EXPECT_EQ(installer->WaitForPress(500), drive::Pressed::kBusy);
  EXPECT_FALSE(Exists(dest + "\\after.txt")) << "the line after the exec ran";
  EXPECT_EQ(LogAdded(), "");

  WriteBytes(release, "");
  ASSERT_EQ(installer->WaitForPress(), drive::Pressed::kHandled);
  EXPECT_EQ(ReadBytes(dest + "\\after.txt"), "after");
  const std::string launched =
      (test::texts::kCommandStarted + "tools/probe.exe -w wait ") + started + " " + release + "\r\n";
  EXPECT_EQ(installer->ControlText(kPanel), kOsLine + test::texts::kFolderCreated + dest +
                                                ("\r\n" + test::texts::kFolderChanged) + dest + "\r\n" + launched +
                                                CompletedTail());
  EXPECT_TRUE(HistoryLines(LogAdded(), "atl24240415\\.exe", 1));
}

TEST_F(UpdateRunTest, AnArchiveThatCannotBeCreatedNamesTheFile) {
  RunFolders f("deziza-run-tempfolder-");
  // A folder takes the archive's name, so no file can be created under it.
  drive::MakeFolders(f.Tmp() + "temp.lzh");
  f.WriteSource("commands", "");
  auto installer = f.Launch(f.Pack("atl24240415.exe"));

  ASSERT_EQ(installer->Press(IDOK), drive::Pressed::kMessageBox);
  const drive::MessageBoxInfo box = installer->WaitForMessageBox();
  EXPECT_EQ(box.caption, "atl24240415");
  EXPECT_NE(box.text.find("temp.lzh"), std::string::npos) << box.text;
  ASSERT_EQ(installer->DismissMessageBox(box), drive::Pressed::kHandled);
  EXPECT_EQ(installer->ControlText(kPanel), kOsLine);
  EXPECT_TRUE(InstallEnabled(*installer));
  // The run stops before anything is expanded, so not even the scratch folder is made.
  EXPECT_FALSE(Exists(f.Scratch()));
  EXPECT_EQ(LogAdded(), "");
}

}  // namespace
}  // namespace deziza::runtest
