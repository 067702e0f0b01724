// The history line as a run writes it: where it goes on each platform class,
// what it says for odd package names, and what a run does when the log
// cannot be written.  The suite's folders on C: are made and removed here as
// each case needs them.  This file is compiled to code page 932.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <regex>
#include <string>

#include "run_support.hpp"
#include "test_support/operator_texts.hpp"

namespace deziza::runtest {
namespace {

const std::string kModernLog = std::string(kModernRoot) + "\\Voriv32Update.log";
const std::string kLegacyLog = std::string(kLegacyRoot) + "\\Voriv32Update.log";
const std::string kBoardLog = std::string(kBoardScreen) + "\\Voriv32Update.log";

std::string LocalStamp() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04u/%02u/%02u %02u:%02u:%02u", now.wYear, now.wMonth, now.wDay, now.wHour,
                now.wMinute, now.wSecond);
  return stamp;
}

class HistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* folder : {kModernRoot, kLegacyRoot, kBoardScreen}) RemoveTree(folder);
  }

  SuiteFoldersGuard guard_;  // made before SetUp, destroyed after the case

  // Installs a package with an empty script under the given file name and
  // returns the panel's text.
  std::string Install(const std::string& name) {
    RunFolders f("deziza-history-");
    f.WriteSource("commands", "");
    auto installer = f.Launch(f.Pack(name));
    if (installer->Press(IDOK) != drive::Pressed::kHandled) ADD_FAILURE() << "the run did not end by itself";
    return installer->ControlText(kPanel);
  }
};

TEST_F(HistoryTest, EachRunAddsOneLineBehindTheEarlierOnes) {
  drive::MakeFolders(kModernRoot);
  const std::string earlier = "2020/01/02 03:04:05 atl20200102.exe\r\nwritten by hand\r\n";
  WriteBytes(kModernLog, earlier);
  const std::string before = LocalStamp();
  Install("atl24240415.exe");
  Install("atl24240415.exe");
  const std::string after = LocalStamp();

  const std::string log = ReadBytes(kModernLog);
  ASSERT_EQ(log.compare(0, earlier.size(), earlier), 0) << "the earlier lines changed: " << log;
  const std::regex two_lines(
      "(\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d) atl24240415\\.exe\\r\\n"
      "(\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d) atl24240415\\.exe\\r\\n");
  std::smatch match;
  const std::string added = log.substr(earlier.size());
  ASSERT_TRUE(std::regex_match(added, match, two_lines)) << added;
  // Local time, in the order of the runs.
  EXPECT_LE(before, match[1].str());
  EXPECT_LE(match[1].str(), match[2].str());
  EXPECT_LE(match[2].str(), after);
}

TEST_F(HistoryTest, TheLogGoesToTheProgramRootOfThePlatformClassElseToBoardScreen) {
  struct Case {
    const char* name;
    const char* wine_version;  // "" for the prefix's own (modern)
    std::vector<const char*> folders;
    std::string log;  // where the line goes
    std::vector<std::string> no_log;
  } cases[] = {
      {"modern without its program root", "", {kLegacyRoot, kBoardScreen}, kBoardLog, {kLegacyLog}},
      {"legacy with both", "winxp64", {kLegacyRoot, kModernRoot, kBoardScreen}, kLegacyLog, {kModernLog, kBoardLog}},
      {"legacy without its program root", "winxp64", {kModernRoot, kBoardScreen}, kBoardLog, {kModernLog}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    for (const char* folder : c.folders) drive::MakeFolders(folder);
    drive::SetWineVersion("atl24240415.exe", c.wine_version);
    Install("atl24240415.exe");
    drive::SetWineVersion("atl24240415.exe", "");
    EXPECT_TRUE(std::regex_match(ReadBytes(c.log), std::regex("[0-9/]{10} [0-9:]{8} atl24240415\\.exe\\r\\n")))
        << ReadBytes(c.log);
    for (const std::string& other : c.no_log) EXPECT_FALSE(Exists(other)) << other;
  }
}

TEST_F(HistoryTest, ThePackageIsLoggedAsItsBaseNameAndExe) {
  drive::MakeFolders(kModernRoot);
  const struct {
    const char* file;
    const char* logged;
  } cases[] = {
      {"atl24240415.pkg", "atl24240415.exe"},
      {"upd.2024.04.15.exe", "upd.2024.04.15.exe"},
      {"upd.2024.04.15.pkg", "upd.2024.04.15.exe"},
      {"更新表.exe", "更新表.exe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    DeleteFileA(kModernLog.c_str());
    Install(c.file);
    const std::string log = ReadBytes(kModernLog);
    EXPECT_EQ(log.substr(std::min<std::size_t>(log.size(), 20)), std::string(c.logged) + "\r\n") << log;
  }
}

TEST_F(HistoryTest, ALogThatCannotBeWrittenDoesNotStopTheRun) {
  const std::string tail = CompletedTail();
  {
    SCOPED_TRACE("no location");
    EXPECT_EQ(Install("atl24240415.exe"), "OS:Windows Vista, 7 or Later\r\n" + tail);
    EXPECT_FALSE(Exists(kModernRoot));
    EXPECT_FALSE(Exists(kBoardScreen));
  }
  {
    SCOPED_TRACE("a folder in the log's place");
    drive::MakeFolders(kModernLog);
    EXPECT_EQ(Install("atl24240415.exe"),
              "OS:Windows Vista, 7 or Later\r\n" + test::texts::kHistoryNotWritten + "C:/Voriv32/pgm/Voriv32Update.log\r\n" +
                  CompletedTail(1));
  }
}

}  // namespace
}  // namespace deziza::runtest
