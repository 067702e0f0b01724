// The refusals a plain user meets, end to end: run by as_plain_user.sh as an
// unprivileged Unix user, so that Wine refuses what Windows refuses such a
// user.  The files and folders of root named below are made by that script
// in C:\plain and C:\$$$\sys.  This file is compiled to code page 932.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "run_support.hpp"
#include "test_support/dll_image.hpp"
#include "test_support/operator_texts.hpp"
#include "test_support/raw_lha.hpp"

namespace deziza::runtest {
namespace {

const std::string kOsLine = "OS:Windows Vista, 7 or Later\r\n";
const std::string kCannotContinue = "処理を続行できません\r\n";
const std::string kLocked = "C:\\plain\\locked";
const std::string kLog = std::string(kModernRoot) + "\\Voriv32Update.log";

std::string Created(const std::string& folder) { return test::texts::kFolderCreated + folder + "\r\n"; }
std::string Changed(const std::string& folder) { return test::texts::kFolderChanged + folder + "\r\n"; }

// Every file and folder below path ("\"-separated, folders with a final "\").
std::string Listing(const std::string& path, const std::string& prefix = {}) {
  std::string joined;
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA((path + "\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return joined;
  do {
    const std::string name = data.cFileName;
    if (name == "." || name == "..") continue;
    const bool folder = data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
    joined += (joined.empty() ? "" : " ") + prefix + name + (folder ? "\\" : "");
    if (folder) {
      const std::string below = Listing(path + "\\" + name, prefix + name + "\\");
      if (!below.empty()) joined += " " + below;
    }
  } while (FindNextFileA(find, &data));
  FindClose(find);
  return joined;
}

// Starts a package with its temporary folder at tmp (a trailing backslash).
std::unique_ptr<drive::Installer> LaunchWithTemp(const std::string& exe, const std::string& start,
                                                 const std::string& tmp) {
  auto installer =
      std::make_unique<drive::Installer>(exe, start, drive::EnvironmentWith({{"TMP", tmp}, {"TEMP", tmp}}));
  installer->WaitForDialog();
  return installer;
}

TEST(PlainUserTest, RunsWithoutTheRightToWriteRootsFiles) {
  HANDLE h = CreateFileA((kLocked + "\\new.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  ASSERT_EQ(h, INVALID_HANDLE_VALUE) << "this test runs with rights that let Wine write anywhere";
  EXPECT_TRUE(Exists("C:\\$$$\\sys\\r-config.sys"));
  EXPECT_EQ(ReadBytes("C:\\$$$\\sys\\r-config.sys"), "") << "root's configuration file could be read";
}

// Runs that complete although a step is refused: the refusal is reported,
// the script goes on.
TEST(PlainUserTest, RefusedStepsAreReportedAndTheRunCompletes) {
  struct Case {
    const char* name;
    std::string script;   // DEST stands for the case's destination folder
    std::string tmp;      // temporary folder; empty: the case's own
    std::string reports;  // panel text between the OS line and the completion texts
    bool history_refused = false;
    std::string a_after = {};  // DEST\a.txt after the run; empty: not looked at
  } cases[] = {
      {"a file of another user placed: its access cannot be changed",
       "cd voriv32\r\ndir DEST\r\nmove a.txt\r\ncd ../\r\nrd voriv32\r\n", "C:\\plain\\tmp-grant\\",
       Created("DEST") + Changed("DEST") + (test::texts::kGrantFailed + "DEST/a.txt\r\n"), false, "new"},
      {"a destination folder the user may not write in", "cd voriv32\r\ndir C:/plain/locked\r\nmove a.txt\r\n", "",
       Changed("C:/plain/locked") + (test::texts::kUpdateFailed + "a.txt\r\n")},
      {"a destination folder that may not be created", "cd voriv32\r\ndir C:/plain/locked/new\r\nmove a.txt\r\n", "",
       (test::texts::kFolderCreationFailed + "C:/plain/locked/new\r\n") + Changed("C:/plain/locked/new") +
           (test::texts::kUpdateFailed + "a.txt\r\n")},
      {"a configuration file the user may not read", "dir DEST\r\ndir %mast\r\n", "",
       Created("DEST") + Changed("DEST") + test::texts::kMasterFolderFailure + Changed("DEST")},
      {"a history log the user may not write", "", "",
       "【エラー】更新履歴を記録できません->C:/Voriv32/pgm/Voriv32Update.log\r\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SuiteFoldersGuard guard;
    RunFolders f("deziza-plain-");
    const std::string dest = f.Root() + "\\dest";
    auto substitute = [&](std::string text) {
      for (std::size_t at; (at = text.find("DEST")) != std::string::npos;) text.replace(at, 4, dest);
      return text;
    };
    f.WriteSource("commands", substitute(c.script));
    f.WriteSource("voriv32/a.txt", "new");
    if (c.history_refused) {
      drive::MakeFolders(kModernRoot);
      ASSERT_TRUE(MoveFileA("C:\\plain\\stock\\Voriv32Update.log", kLog.c_str())) << GetLastError();
    }
    const std::string exe = f.Pack("atl24240415.exe");
    const std::string tmp = c.tmp.empty() ? f.Tmp() : c.tmp;
    auto installer = LaunchWithTemp(exe, f.Start(), tmp);

    ASSERT_EQ(installer->Press(IDOK), drive::Pressed::kHandled);
    // Every failure line of these reports is one failure of the closing count.
    std::size_t failures = 0;
    for (std::size_t at = 0; (at = c.reports.find("【エラー】", at)) != std::string::npos; ++at) ++failures;
    EXPECT_EQ(installer->ControlText(kPanel), kOsLine + substitute(c.reports) + CompletedTail(failures));
    // What the script did not place stays in the scratch folder.
    if (c.a_after == "new") {
      EXPECT_EQ(Listing(tmp), "") << "the run left files in its temporary folder";
    }
    if (!c.a_after.empty()) {
      EXPECT_EQ(ReadBytes(dest + "\\a.txt"), c.a_after);
    }
    if (c.history_refused) {
      EXPECT_EQ(ReadBytes(kLog), "");
      MoveFileA(kLog.c_str(), "C:\\plain\\stock\\Voriv32Update.log");
    }
    EXPECT_TRUE(installer->Close());
  }
  EXPECT_EQ(ReadBytes(kLocked + "\\a.txt"), "old");
}

// Runs that stop: the install button stays enabled, no history line.
TEST(PlainUserTest, AScratchFolderOrScriptTheUserMayNotUseStopsTheRun) {
  struct Case {
    const char* name;
    std::string tmp;
    std::string report_start, report_end;  // after the OS line
    std::string box;                       // a text the message box holds; empty: no box
    bool with_script = true;               // the package has its "commands"
  } cases[] = {
      {"a temporary folder the user may not write in", kLocked + "\\", "", "", "temp.lzh"},
      {"a scratch folder the user may not write in", "C:\\plain\\tmp-scratch\\", "【エラー】ファイルを展開できません->",
       "\r\n" + kCannotContinue, ""},
      // The run writes "commands" itself before it reads it, and one it may
      // not read it may not replace either (Wine opens no file for writing
      // only): a package without a script finds another user's there.
      {"a script the user may not read", "C:\\plain\\tmp-commands\\",
       "【エラー】commandsを開けません\r\n" + kCannotContinue, "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SuiteFoldersGuard guard;
    drive::MakeFolders(kModernRoot);
    RunFolders f("deziza-plain-stop-");
    std::string exe;
    if (c.with_script) {
      f.WriteSource("commands", "cd voriv32\r\ndir " + f.Root() + "\\dest\r\nmove a.txt\r\n");
      f.WriteSource("voriv32/a.txt", "new");
      exe = f.Pack("atl24240415.exe");
    } else {
      // deziza-pack refuses a package without its script: one member, a.txt.
      const lha::test::Bytes archive =
          lha::test::rawArchive({lha::test::rawLevel2(lha::test::storedMember("a.txt", "new"))});
      exe = f.Assemble("atl24240415.exe", std::string(archive.begin(), archive.end()));
    }
    auto installer = LaunchWithTemp(exe, f.Start(), c.tmp);

    const drive::Pressed pressed = installer->Press(IDOK);
    if (!c.box.empty()) {
      ASSERT_EQ(pressed, drive::Pressed::kMessageBox);
      const drive::MessageBoxInfo box = installer->WaitForMessageBox();
      EXPECT_EQ(box.caption, "atl24240415");
      EXPECT_NE(box.text.find(c.box), std::string::npos) << box.text;
      ASSERT_EQ(installer->DismissMessageBox(box), drive::Pressed::kHandled);
    } else {
      ASSERT_EQ(pressed, drive::Pressed::kHandled);
    }
    const std::string panel = installer->ControlText(kPanel);
    ASSERT_EQ(panel.rfind(kOsLine, 0), 0u) << panel;
    const std::string report = panel.substr(kOsLine.size());
    EXPECT_EQ(report.rfind(c.report_start, 0), 0u) << report;
    EXPECT_TRUE(report.size() >= c.report_end.size() &&
                report.compare(report.size() - c.report_end.size(), c.report_end.size(), c.report_end) == 0)
        << report;
    EXPECT_TRUE(IsWindowEnabled(installer->Control(IDOK)));
    EXPECT_FALSE(Exists(kLog)) << "a stopped run wrote its history line";
    EXPECT_FALSE(Exists(f.Root() + "\\dest\\a.txt"));
    EXPECT_TRUE(installer->Close());
  }
}

// A package that carries the library image, started from a folder the
// operator may not write in (a CD, a read-only share): the image cannot be
// written there, which the built-in expander does not need; the run installs.
TEST(PlainUserTest, AReadOnlyStartFolderDoesNotStopAPackageWithALibrary) {
  SuiteFoldersGuard guard;
  drive::MakeFolders(kModernRoot);
  RunFolders f("deziza-plain-library-");
  const std::string dest = f.Root() + "\\dest";
  const std::string image = f.Root() + "\\library.bin";
  WriteBytes(image, deziza::test::DllImage("library image"));
  f.WriteSource("commands", "cd voriv32\r\ndir " + dest + "\r\nmove a.txt\r\ncd ../\r\nrd voriv32\r\n");
  f.WriteSource("voriv32/a.txt", "new");
  const std::string exe = f.Pack("atl24240415.exe", image);
  auto installer = LaunchWithTemp(exe, kLocked, f.Tmp());

  ASSERT_EQ(installer->Press(IDOK), drive::Pressed::kHandled);
  EXPECT_EQ(installer->ControlText(kPanel), kOsLine + Created(dest) + Changed(dest) + CompletedTail());
  EXPECT_EQ(ReadBytes(dest + "\\a.txt"), "new");
  EXPECT_FALSE(Exists(kLocked + "\\UNLHA32.DLL"));
  EXPECT_EQ(Listing(f.Tmp()), "") << "the run left files in its temporary folder";
  EXPECT_TRUE(installer->Close());
}

}  // namespace
}  // namespace deziza::runtest
