// A run whose script ended while the disk of the history log is full: run by
// with_full_volume.sh, which puts the log's folders on a small file system of
// their own that this program fills first.  Writing the line fails; the
// operator gets the box naming the log, and nothing of the run's end
// happens: no completion texts, no clean-up, the button enabled.  The run's
// record holds the panel as it read at the box where it can be saved, and is
// told missing where it cannot.  This file is compiled to code page 932.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "run_support.hpp"
#include "test_support/operator_texts.hpp"

namespace deziza::runtest {
namespace {

const std::string kLegacyLog = std::string(kLegacyRoot) + "\\Voriv32Update.log";
const std::string kBoardLog = std::string(kBoardScreen) + "\\Voriv32Update.log";
// Where with_full_volume.sh links the legacy root's Voriv32UpdateRuns to.
const std::string kRecordsElsewhere = "C:\\deziza-full-records";

// Writes a file into folder until the system says the disk is full; returns
// the error of the write that failed.
DWORD Fill(const std::string& folder) {
  HANDLE file = CreateFileA((folder + "\\filler").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError();
  const std::string block(65536, 'f');
  DWORD error = 0;
  for (int i = 0; i < 1024 && error == 0; ++i) {
    DWORD written = 0;
    if (!WriteFile(file, block.data(), static_cast<DWORD>(block.size()), &written, nullptr)) error = GetLastError();
  }
  CloseHandle(file);
  return error;
}

class FullVolumeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!IsFolder(kLegacyRoot) || !IsFolder(kBoardScreen) || !IsFolder(kRecordsElsewhere)) {
      skip_ = "not run by with_full_volume.sh: the log's folders are not on a volume of their own";
      return;
    }
    // The earlier lines fill the log's last block of the disk exactly, so
    // that no byte more fits behind them once the disk is full.
    std::string earlier;
    while (earlier.size() < 4096) earlier += "2020/01/02 03:04:05 earlier.exe\r\n";
    earlier.resize(4096 - 2);
    earlier += "\r\n";
    WriteBytes(kLegacyLog, earlier);
    earlier_ = new std::string(earlier);
    fill_error_ = Fill(kBoardScreen);
  }
  static void TearDownTestSuite() {
    delete earlier_;
    earlier_ = nullptr;
  }
  void SetUp() override {
    if (skip_ != nullptr) GTEST_SKIP() << skip_;
    ASSERT_EQ(fill_error_, static_cast<DWORD>(ERROR_DISK_FULL)) << "the volume could not be filled";
    ASSERT_FALSE(Exists(kModernRoot)) << "the modern program root would take the log";
  }

  static const char* skip_;
  static std::string* earlier_;
  static DWORD fill_error_;
};

const char* FullVolumeTest::skip_ = nullptr;
std::string* FullVolumeTest::earlier_ = nullptr;
DWORD FullVolumeTest::fill_error_ = 0;

struct FullCase {
  const char* name;
  const char* package;
  const char* wine_version;  // "winxp64": the legacy platform class
  std::string os_line;
  std::string log;       // the log's path as the box names it
  std::string log_file;  // and as the test reads it
  bool record_saved;     // the record's folder has room
};

// The run reaches the end of its script, then the log cannot be written.
TEST_F(FullVolumeTest, AFullDiskStopsTheRunAtTheHistoryLineWithItsBox) {
  const FullCase cases[] = {
      {"the log on a full disk, the record elsewhere", "fullLog.exe", "winxp64", "OS:Windows XP\r\n",
       "C:/Program Files/$$$/Voriv32Update.log", kLegacyLog, true},
      {"the log and the record on a full disk", "fullBoth.exe", "", "OS:Windows Vista, 7 or Later\r\n",
       "c:/boardscr/Voriv32Update.log", kBoardLog, false},
  };
  for (const FullCase& c : cases) {
    SCOPED_TRACE(c.name);
    RunFolders f("deziza-full-");
    const std::string dest = f.Root() + "\\dest";
    f.WriteSource("commands", "dir " + dest + "\r\nmove a.txt\r\nmove missing.txt\r\n");
    f.WriteSource("a.txt", "a");
    f.WriteSource("b.txt", "b");  // never moved: stays in the scratch folder
    drive::SetWineVersion(c.package, c.wine_version);
    auto installer = f.Launch(f.Pack(c.package));
    const std::string base = std::string(c.package).substr(0, std::string(c.package).size() - 4);
    const std::string reports = c.os_line + test::texts::kFolderCreated + dest +
                                ("\r\n" + test::texts::kFolderChanged) + dest +
                                ("\r\n" + test::texts::kUpdateFailed + "missing.txt\r\n");

    ASSERT_EQ(installer->Press(IDOK), drive::Pressed::kMessageBox);
    const drive::MessageBoxInfo box = installer->WaitForMessageBox();
    EXPECT_EQ(box.caption, base);
    EXPECT_EQ(box.text, c.log + " を書き込めません。ディスクがいっぱいです。");
    // The panel as it reads under the box: the script's reports, no
    // completion texts; where the record cannot be saved, a line says so.
    const std::string at_box = installer->ControlText(kPanel);
    if (c.record_saved) {
      EXPECT_EQ(at_box, reports);
      const std::set<std::string> records = FilesIn(kRecordsElsewhere);
      ASSERT_EQ(records.size(), 1u);
      const std::string& record = *records.begin();
      EXPECT_EQ(record.substr(15), "-" + base + ".txt");
      EXPECT_EQ(ReadBytes(kRecordsElsewhere + "\\" + record), reports);
      RemoveTree(kRecordsElsewhere + "\\" + record);
    } else {
      const std::string head = reports + test::texts::kRecordNotSaved + "c:/boardscr/Voriv32UpdateRuns/";
      ASSERT_EQ(at_box.compare(0, head.size(), head), 0) << at_box;
      EXPECT_EQ(at_box.substr(head.size() + 15), "-" + base + ".txt\r\n");
      EXPECT_TRUE(FilesIn(std::string(kBoardScreen) + "\\Voriv32UpdateRuns").empty()) << "a part of a record is left";
    }
    ASSERT_EQ(installer->DismissMessageBox(box), drive::Pressed::kHandled);
    drive::SetWineVersion(c.package, "");
    EXPECT_EQ(installer->ControlText(kPanel), at_box) << "the run went on after the box";
    EXPECT_TRUE(IsWindowEnabled(installer->Control(IDOK)));

    // No line, not even a part of one; the earlier lines as they were.
    EXPECT_EQ(ReadBytes(c.log_file), c.log_file == kLegacyLog ? *earlier_ : "");
    // No clean-up: the scratch folder keeps the script and what was not moved.
    EXPECT_EQ(ReadBytes(dest + "\\a.txt"), "a");
    EXPECT_TRUE(Exists(f.Scratch() + "\\commands"));
    EXPECT_EQ(ReadBytes(f.Scratch() + "\\b.txt"), "b");
    EXPECT_TRUE(installer->Close());
  }
}

}  // namespace
}  // namespace deziza::runtest
