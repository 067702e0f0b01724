// A read error partway through a file the run reads line by line: the suite's
// configuration file (read by a dir line for its master folder) and the
// script itself.  Run by with_read_errors.sh, whose file system fails every
// read of r-config.sys and commands from byte 4096 on.  The error leaves the
// run: the operator gets the file error's box, the panel keeps what was
// reported before it, the line cut at byte 4096 does nothing, the run's
// record holds the panel, and nothing of the run's end happens.  Through the
// real dialog under Wine.  This file is compiled to code page 932.
#include <gtest/gtest.h>
#include <windows.h>

#include <set>
#include <string>
#include <utility>

#include "run_support.hpp"
#include "test_support/operator_texts.hpp"

namespace deziza::runtest {
namespace {

// Where with_read_errors.sh links its file system in.
const std::string kSuiteSys = "C:\\$$$\\sys";
const std::string kFailingTmp = "C:\\deziza-eio-tmp\\";
const std::string kConfiguration = kSuiteSys + "\\r-config.sys";
constexpr std::size_t kReadable = 4096;  // the bytes that read before the error

const std::string kOsLine = "OS:Windows Vista, 7 or Later\r\n";
const std::string kHistoryLog = std::string(kModernRoot) + "\\Voriv32Update.log";

std::string FolderLines(const std::string& dest) {
  return test::texts::kFolderCreated + dest + ("\r\n" + test::texts::kFolderChanged) + dest + "\r\n";
}

// head, then lines of `filler` (the line's first bytes, then "x"s) up to
// byte 4096 - cut.size(), then cut, which thus ends exactly at byte 4096,
// then rest: the line that the read error cuts in two.
std::string CutAtTheError(const std::string& head, const std::string& filler, const std::string& cut,
                          const std::string& rest) {
  std::string text = head;
  const std::size_t end = kReadable - cut.size();
  auto line = [&](std::size_t length) { text += filler + std::string(length - filler.size() - 2, 'x') + "\r\n"; };
  while (end - text.size() >= 128) line(64);
  line(end - text.size());
  text += cut + rest;
  return text;
}

// Reads path in pieces of 1000 bytes until a read fails or the file ends;
// the bytes read and the error (0 at the end).
std::pair<std::size_t, DWORD> ReadUntilError(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {0, GetLastError()};
  std::size_t total = 0;
  DWORD error = 0;
  char buffer[1000];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
      error = GetLastError();
      break;
    }
    if (got == 0) break;
    total += got;
  }
  CloseHandle(file);
  return {total, error};
}

class ReadErrorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!IsFolder(kSuiteSys) || !IsFolder(kFailingTmp)) {
      GTEST_SKIP() << "not run by with_read_errors.sh: no folder with read errors";
    }
    drive::MakeFolders(kModernRoot);
  }
  SuiteFoldersGuard guard_;
};

struct ReadErrorCase {
  const char* name;
  const char* package;
  bool script_fails;  // the script, not the configuration file, has the error
};

// A dir line reads the configuration file for its master folder, or the run
// reads its script, and the read fails at byte 4096, inside a line.
TEST_F(ReadErrorTest, AReadErrorInsideALineStopsTheRunWithTheFileErrorBox) {
  const ReadErrorCase cases[] = {
      {"the configuration file", "cfgRead.exe", false},
      {"the script", "cmdRead.exe", true},
  };
  // Had the error been taken for the end of the file, the cut line would
  // name this folder, or move "a" (reported as a failed move).
  const std::string cut_folder = "C:\\deziza-eio-cut";
  for (const ReadErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    RunFolders f("deziza-eio-");
    const std::string dest = f.Root() + "\\dest";
    const std::string tmp = c.script_fails ? kFailingTmp : f.Tmp();
    const std::string scratch = tmp + "Duverev";
    if (c.script_fails) {
      f.WriteSource("commands", CutAtTheError("dir " + dest + "\r\n", "rem ", "move a", ".txt\r\nmove b.txt\r\n"));
    } else {
      f.WriteSource("commands", "dir " + dest + "\r\ndir %mast/sub\r\nmove a.txt\r\n");
      WriteBytes(kConfiguration, CutAtTheError("[suite]=x\r\n", "pad=", "master drive         =" + cut_folder,
                                               "\\master\r\nafter=x\r\n"));
      const std::pair<std::size_t, DWORD> read = ReadUntilError(kConfiguration);
      ASSERT_EQ(read.first, kReadable) << "the file system is not the one with read errors";
      ASSERT_NE(read.second, 0u) << "the read behind byte 4096 did not fail";
    }
    f.WriteSource("a.txt", "a");
    f.WriteSource("b.txt", "b");
    const std::string base = std::string(c.package).substr(0, std::string(c.package).size() - 4);
    const std::string exe = f.Pack(c.package);
    drive::Installer installer(exe, f.Start(), drive::EnvironmentWith({{"TMP", tmp}, {"TEMP", tmp}}));
    installer.WaitForDialog();
    const std::set<std::string> before = FilesIn(kRecords);
    // Earlier tests of the session may have written the log: no line more.
    auto log_text = [] { return Exists(kHistoryLog) ? ReadBytes(kHistoryLog) : std::string(); };
    const std::string log_before = log_text();

    ASSERT_EQ(installer.Press(IDOK), drive::Pressed::kMessageBox);
    const drive::MessageBoxInfo box = installer.WaitForMessageBox();
    EXPECT_EQ(box.caption, base);
    // Wine reports the device's read error (EIO) as ERROR_NOT_READY, which
    // the file class knows by no cause of its own: its generic text, with
    // the path as the run opened the file.
    EXPECT_EQ(box.text, std::string(c.script_fails ? "commands" : "c:/$$$/sys/r-config.sys") +
                            " へのアクセス中にエラーが発生しました。");
    // The panel as at the box: what came before the failing read, nothing
    // of the cut line, no completion texts.
    const std::string panel = kOsLine + FolderLines(dest);
    EXPECT_EQ(installer.ControlText(kPanel), panel);
    ASSERT_EQ(installer.DismissMessageBox(box), drive::Pressed::kHandled);
    EXPECT_EQ(installer.ControlText(kPanel), panel) << "the run went on after the box";
    EXPECT_TRUE(IsWindowEnabled(installer.Control(IDOK)));
    // The run closed the file on the way out: it opens without any sharing.
    const std::string failing = c.script_fails ? scratch + "\\commands" : kConfiguration;
    HANDLE alone =
        CreateFileA(failing.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(alone, INVALID_HANDLE_VALUE) << "still open: " << GetLastError();
    if (alone != INVALID_HANDLE_VALUE) CloseHandle(alone);

    // The run's record holds the panel.
    std::set<std::string> added;
    for (const std::string& name : FilesIn(kRecords)) {
      if (before.count(name) == 0) added.insert(name);
    }
    ASSERT_EQ(added.size(), 1u);
    const std::string record = *added.begin();
    EXPECT_EQ(record.substr(15), "-" + base + ".txt");
    EXPECT_EQ(ReadBytes(kRecords + "\\" + record), panel);
    RemoveTree(kRecords + "\\" + record);

    // No history line, no clean-up: the scratch folder keeps the script and
    // the files not placed; the cut line placed nothing and made nothing.
    EXPECT_EQ(log_text(), log_before) << "a history line was written";
    EXPECT_TRUE(Exists(scratch + "\\commands"));
    EXPECT_EQ(ReadBytes(scratch + "\\a.txt"), "a");
    EXPECT_EQ(ReadBytes(scratch + "\\b.txt"), "b");
    EXPECT_FALSE(Exists(dest + "\\a.txt"));
    EXPECT_FALSE(Exists(cut_folder));
    EXPECT_TRUE(installer.Close());

    if (c.script_fails) {
      RemoveTree(scratch);
      DeleteFileA((tmp + "temp.lzh").c_str());
      DeleteFileA((tmp + "UNLHA32.DLL").c_str());
    } else {
      DeleteFileA(kConfiguration.c_str());
    }
  }
}

}  // namespace
}  // namespace deziza::runtest
