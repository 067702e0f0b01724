// What the operator has at the end of a run, and what a venue does by
// accident during one: the closing count of failures, the run's record on
// disk, one run at a time on the machine, a dialog that keeps answering
// while a program is waited for, a second press after a message box.
// Through the real dialog under Wine.  This file is compiled to code page 932.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "run_support.hpp"
#include "test_support/operator_texts.hpp"

namespace deziza::runtest {
namespace {

namespace texts = test::texts;

const std::string kOsLine = "OS:Windows Vista, 7 or Later\r\n";

std::string FolderLines(const std::string& dest) {
  return test::texts::kFolderCreated + dest + ("\r\n" + test::texts::kFolderChanged) + dest + "\r\n";
}

// The record files that appeared since `before`; a record is named
// YYYYMMDD-HHMMSS-NAME.txt.
std::vector<std::string> NewRecords(const std::set<std::string>& before, const std::string& package_base) {
  std::vector<std::string> added;
  for (const std::string& name : FilesIn(kRecords)) {
    if (before.count(name) == 0) added.push_back(name);
  }
  for (const std::string& name : added) {
    const bool named = name.size() == 16 + package_base.size() + 4 && name[8] == '-' && name[15] == '-' &&
                       name.compare(16, std::string::npos, package_base + ".txt") == 0 &&
                       std::all_of(name.begin(), name.begin() + 8, ::isdigit) &&
                       std::all_of(name.begin() + 9, name.begin() + 15, ::isdigit);
    EXPECT_TRUE(named) << name;
  }
  return added;
}

class RunEndTest : public ::testing::Test {
 protected:
  void SetUp() override { drive::MakeFolders(kModernRoot); }
  SuiteFoldersGuard guard_;
};

// Failed moves: the count line right before the completion texts, and the
// record holds the panel as it ends.  A clean run's panel has no count line,
// and its record too is the panel.
TEST_F(RunEndTest, TheEndOfARunCountsItsFailuresAndIsRecorded) {
  struct Case {
    const char* package;
    std::string script;   // DEST: the case's destination folder
    std::string reports;  // between the OS line and the end
    std::size_t failures;
  } cases[] = {
      {"fail2.exe", "dir DEST\r\nmove a.txt\r\nmove missing1.txt\r\nmove missing2.txt\r\n",
       (test::texts::kUpdateFailed + "missing1.txt\r\n" + test::texts::kUpdateFailed + "missing2.txt\r\n"), 2},
      {"clean.exe", "dir DEST\r\nmove a.txt\r\n", "", 0},
      // eudc through a run: EnableEUDC fails under Wine; the run goes on and cleans up.
      {"eudc.exe", "dir DEST\r\neudc false\r\nmove a.txt\r\neudc true\r\n",
       (test::texts::kEudcDisableFailed + test::texts::kEudcEnableFailed), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.package);
    RunFolders f("deziza-end-count-");
    const std::string dest = f.Root() + "\\dest";
    std::string script = c.script;
    script.replace(script.find("DEST"), 4, dest);
    f.WriteSource("commands", script);
    f.WriteSource("a.txt", "a");
    auto installer = f.Launch(f.Pack(c.package));
    const std::set<std::string> before = FilesIn(kRecords);

    ASSERT_EQ(installer->Press(IDOK), drive::Pressed::kHandled);
    const std::string panel = installer->ControlText(kPanel);
    EXPECT_EQ(panel, kOsLine + FolderLines(dest) + c.reports + CompletedTail(c.failures));
    EXPECT_EQ(ReadBytes(dest + "\\a.txt"), "a");
    EXPECT_FALSE(Exists(f.Scratch())) << "the run did not clean up";
    const std::string base = std::string(c.package).substr(0, std::string(c.package).size() - 4);
    const std::vector<std::string> added = NewRecords(before, base);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(ReadBytes(kRecords + "\\" + added[0]), panel);
    ExpectCaretAtEnd(*installer);
    EXPECT_TRUE(installer->Close());
  }
}

// A run stopped by a message box (a line without its token) and by a
// refusal: each leaves its record, the panel as it stood; a second press
// after the box runs again and stops the same way, with the button enabled.
TEST_F(RunEndTest, StoppedRunsAreRecordedAndASecondPressAfterABoxRunsAgain) {
  RunFolders f("deziza-end-stop-");
  const std::string dest = f.Root() + "\\dest";
  f.WriteSource("commands", "dir " + dest + "\r\nmove missing.txt\r\nmove\r\n");
  auto installer = f.Launch(f.Pack("boxed.exe"));
  const std::string one_run = FolderLines(dest) + (test::texts::kUpdateFailed + "missing.txt\r\n");
  std::string panel = kOsLine;
  for (int press = 1; press <= 2; ++press) {
    SCOPED_TRACE(press);
    const std::set<std::string> before = FilesIn(kRecords);
    ASSERT_EQ(installer->Press(IDOK), drive::Pressed::kMessageBox);
    const drive::MessageBoxInfo box = installer->WaitForMessageBox();
    EXPECT_EQ(box.text, "引数が正しくありません。");
    ASSERT_EQ(installer->DismissMessageBox(box), drive::Pressed::kHandled);
    // The second press creates nothing more (the folder is there now).
    panel += press == 1
                 ? one_run
                 : test::texts::kFolderChanged + dest + ("\r\n" + test::texts::kUpdateFailed + "missing.txt\r\n");
    EXPECT_EQ(installer->ControlText(kPanel), panel);
    EXPECT_TRUE(IsWindowEnabled(installer->Control(IDOK)));
    const std::vector<std::string> added = NewRecords(before, "boxed");
    // Two presses within one second share the record's name: the later
    // record, holding the whole panel, replaces the earlier one.
    std::string record;
    for (const std::string& name : FilesIn(kRecords)) {
      if (name.size() > 16 && name.compare(16, std::string::npos, "boxed.txt") == 0) record = name;
    }
    ASSERT_FALSE(record.empty());
    EXPECT_LE(added.size(), 1u);
    EXPECT_EQ(ReadBytes(kRecords + "\\" + record), panel);
  }
  EXPECT_TRUE(installer->Close());
}

// The newest 50 records stay; older ones and files that are not records
// are as the run found them but for the oldest records removed.
TEST_F(RunEndTest, TheNewestFiftyRecordsAreKept) {
  RemoveTree(kRecords);
  drive::MakeFolders(kRecords);
  std::vector<std::string> old;
  for (int i = 0; i < 55; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "20000101-0000%02d-old.txt", i);
    old.push_back(name);
    WriteBytes(kRecords + "\\" + name, "old");
  }
  for (const char* other : {"notes.txt", "20000101-000000.txt", "19990101-000000-older.log"})
    WriteBytes(kRecords + "\\" + other, "other");
  RunFolders f("deziza-end-keep-");
  f.WriteSource("commands", "");
  auto installer = f.Launch(f.Pack("keep.exe"));
  ASSERT_EQ(installer->Press(IDOK), drive::Pressed::kHandled);

  std::set<std::string> expected(old.end() - 49, old.end());
  for (const char* other : {"notes.txt", "20000101-000000.txt", "19990101-000000-older.log"}) expected.insert(other);
  std::set<std::string> now = FilesIn(kRecords);
  const std::vector<std::string> added = NewRecords(expected, "keep");
  ASSERT_EQ(added.size(), 1u);
  now.erase(added[0]);
  EXPECT_EQ(now, expected);
  EXPECT_TRUE(installer->Close());
  RemoveTree(kRecords);
}

// A record that cannot be saved is one more failure, told above the count;
// the run completes as ever.
TEST_F(RunEndTest, ARecordThatCannotBeSavedIsOneLineMore) {
  RemoveTree(kRecords);
  WriteBytes(kRecords, "a file where the folder belongs");
  RunFolders f("deziza-end-unsaved-");
  f.WriteSource("commands", "");
  auto installer = f.Launch(f.Pack("unsaved.exe"));
  ASSERT_EQ(installer->Press(IDOK), drive::Pressed::kHandled);
  const std::string panel = installer->ControlText(kPanel);
  const std::string head = kOsLine + texts::kRecordNotSaved + "C:/Voriv32/pgm/Voriv32UpdateRuns/";
  ASSERT_EQ(panel.compare(0, head.size(), head), 0) << panel;
  const std::string rest = panel.substr(head.size());
  const std::string name_end = "-unsaved.txt\r\n";
  ASSERT_EQ(rest.find(name_end), 15u) << panel;
  EXPECT_EQ(rest.substr(15 + name_end.size()), CompletedTail(1));
  EXPECT_FALSE(IsWindowEnabled(installer->Control(IDOK)));
  EXPECT_TRUE(installer->Close());
  DeleteFileA(kRecords.c_str());
}

// A package whose script waits for a program (probe.exe holds until the
// test releases it).
struct WaitingPackage {
  explicit WaitingPackage(const char* name, const std::string& tag) : f("deziza-end-wait-") {
    started = f.Root() + "\\started";
    release = f.Root() + "\\release";
    probe = f.Scratch() + "\\tools\\probe.exe";
    const std::string dest = f.Root() + "\\dest";
    f.WriteSource("commands", "dir " + dest + "\r\nexec " + probe + " -w -h wait " + started + " " + release +
                                  "\r\nmove " + tag + ".txt\r\n");
    f.WriteSource("tools/probe.exe", ReadBytes(DEZIZA_RUN_PROBE));
    f.WriteSource(tag + ".txt", tag);
    exe = f.Pack(name);
    reports =
        FolderLines(dest) + test::texts::kCommandStarted + probe + " -w -h wait " + started + " " + release + "\r\n";
  }
  // Presses install and returns once the program runs.
  void StartWaiting(drive::Installer& installer) const {
    ASSERT_EQ(installer.Press(IDOK, 0), drive::Pressed::kBusy);
    for (int i = 0; i < 600 && !Exists(started); ++i) Sleep(100);
    ASSERT_TRUE(Exists(started)) << "the program did not start";
  }
  RunFolders f;
  std::string started, release, probe, exe, reports;
};

// While the run waits for the program, the dialog answers the system and
// is never counted hung; the button stays disabled and nothing the operator
// does (a click, Enter, Escape, the exit button, closing the window) starts
// or ends anything.  The wait lasts as long as the program runs.
TEST_F(RunEndTest, TheDialogAnswersWhileAProgramIsWaitedFor) {
  WaitingPackage w("answer.exe", "answer");
  auto installer = w.f.Launch(w.exe);
  HWND dialog = installer->Dialog();
  ASSERT_NO_FATAL_FAILURE(w.StartWaiting(*installer));

  const DWORD began = GetTickCount();
  int probes = 0;
  bool tried_everything = false;
  while (GetTickCount() - began < 10000) {
    DWORD_PTR result = 0;
    const DWORD sent = GetTickCount();
    EXPECT_TRUE(SendMessageTimeoutA(dialog, WM_NULL, 0, 0, SMTO_NORMAL, 1000, &result)) << "no answer";
    EXPECT_LT(GetTickCount() - sent, 1000u);
    EXPECT_FALSE(IsHungAppWindow(dialog));
    EXPECT_FALSE(IsWindowEnabled(installer->Control(IDOK)));
    ++probes;
    if (!tried_everything && GetTickCount() - began > 3000) {
      // Everything an operator may do to the dialog meanwhile.
      installer->Click(IDOK);
      installer->PressKey(VK_RETURN);
      installer->PressKey(VK_ESCAPE);
      installer->Click(IDCANCEL);
      installer->Post(dialog, WM_CLOSE);
      installer->Post(dialog, WM_SYSCOMMAND, SC_CLOSE);
      tried_everything = true;
    }
    Sleep(250);
  }
  EXPECT_GE(probes, 20);
  EXPECT_TRUE(IsWindow(dialog)) << "the dialog was closed during the wait";
  EXPECT_EQ(installer->WaitForPress(0), drive::Pressed::kBusy) << "the wait ended before the program";
  EXPECT_EQ(installer->ControlText(kPanel), kOsLine + w.reports);

  WriteBytes(w.release, "");
  ASSERT_EQ(installer->WaitForPress(), drive::Pressed::kHandled);
  installer->Sync();
  EXPECT_EQ(installer->ControlText(kPanel), kOsLine + w.reports + CompletedTail());
  EXPECT_TRUE(IsWindow(dialog));
  EXPECT_TRUE(installer->IsRunning());
  EXPECT_TRUE(installer->Close());
}

// One run at a time: a second installer started while a run waits refuses
// at start-up with its box and touches nothing; one whose dialog was open
// before refuses at its press.  The first run completes; afterwards the
// second installs.
TEST_F(RunEndTest, ASecondInstallerRefusesWhileARunGoesOn) {
  WaitingPackage w("first.exe", "first");
  RunFolders other("deziza-end-second-");
  const std::string dest = other.Root() + "\\dest";
  other.WriteSource("commands", "dir " + dest + "\r\n");
  const std::string second_exe = other.Pack("second.exe");
  auto early = other.Launch(second_exe);  // its dialog is open before the run

  auto installer = w.f.Launch(w.exe);
  ASSERT_NO_FATAL_FAILURE(w.StartWaiting(*installer));
  {
    SCOPED_TRACE("started during the run");
    const std::set<std::string> tmp_before = FilesIn(other.Tmp());
    drive::Installer late(second_exe, other.Start(),
                          drive::EnvironmentWith({{"TMP", other.Tmp()}, {"TEMP", other.Tmp()}}));
    const drive::MessageBoxInfo box = late.WaitForMessageBox();
    EXPECT_EQ(box.caption, drive::kDialogCaption);
    EXPECT_EQ(box.text, texts::kRunInProgress);
    EXPECT_EQ(GetDlgItem(box.hwnd, kPanel), nullptr) << "that is the dialog, not a box";
    const HWND dialog = drive::FindDialog(late.ProcessId());
    EXPECT_TRUE(dialog == nullptr || dialog == box.hwnd) << "the dialog came up as well";
    PostMessageA(GetDlgItem(box.hwnd, IDOK), BM_CLICK, 0, 0);
    EXPECT_TRUE(late.WaitForExit());
    EXPECT_EQ(FilesIn(other.Tmp()), tmp_before);
    EXPECT_FALSE(Exists(other.Scratch()));
  }
  {
    SCOPED_TRACE("opened before the run, pressed during it");
    ASSERT_EQ(early->Press(IDOK), drive::Pressed::kMessageBox);
    const drive::MessageBoxInfo box = early->WaitForMessageBox();
    EXPECT_EQ(box.caption, drive::kDialogCaption);
    EXPECT_EQ(box.text, texts::kRunInProgress);
    ASSERT_EQ(early->DismissMessageBox(box), drive::Pressed::kHandled);
    EXPECT_EQ(early->ControlText(kPanel), kOsLine) << "the refused press reported";
    EXPECT_TRUE(IsWindowEnabled(early->Control(IDOK)));
    EXPECT_FALSE(Exists(other.Tmp() + "temp.lzh"));
    EXPECT_FALSE(Exists(dest));
  }
  EXPECT_EQ(installer->WaitForPress(0), drive::Pressed::kBusy) << "the first run was cut short";
  WriteBytes(w.release, "");
  ASSERT_EQ(installer->WaitForPress(), drive::Pressed::kHandled);
  EXPECT_EQ(installer->ControlText(kPanel), kOsLine + w.reports + CompletedTail());

  ASSERT_EQ(early->Press(IDOK), drive::Pressed::kHandled);
  EXPECT_EQ(early->ControlText(kPanel), kOsLine + FolderLines(dest) + CompletedTail());
  EXPECT_TRUE(early->Close());
  EXPECT_TRUE(installer->Close());
}

}  // namespace
}  // namespace deziza::runtest
