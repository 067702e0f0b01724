// The update history log: where it goes, what a line looks like, and how a
// line is appended to a real file.  Compiled to code page 932.
#include <gtest/gtest.h>
#include <windows.h>

#include <ctime>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "record/update_history.hpp"

namespace record = deziza::record;

namespace {

// The folders the fake probe reports as present.
std::set<std::string> g_present;
// Stands in for the disk probe that HistoryLogPath calls. The match is an exact string comparison,
// so a path that differs only in case or in its slashes counts as missing. The answer comes from
// g_present, which has to be filled before each call.
bool FakeExists(const std::string& path) { return g_present.count(path) != 0; }

struct LocationCase {
  bool legacy;
  std::set<std::string> present;
  const char* log_path;  // "" for no location
};

TEST(HistoryLogPathTest, ProgramRootOfThePlatformClassThenBoardScreen) {
  const std::string modern = "C:/Voriv32/pgm", legacy = "C:/Program Files/$$$", board = "c:/boardscr";
  const LocationCase cases[] = {
      {false, {modern, legacy, board}, "C:/Voriv32/pgm/Voriv32Update.log"},
      {true, {modern, legacy, board}, "C:/Program Files/$$$/Voriv32Update.log"},
      {false, {board}, "c:/boardscr/Voriv32Update.log"},
      {true, {board}, "c:/boardscr/Voriv32Update.log"},
      // The other class's program root is never tried.
      {false, {legacy}, ""},
      {true, {modern}, ""},
      {false, {legacy, board}, "c:/boardscr/Voriv32Update.log"},
      {true, {modern, board}, "c:/boardscr/Voriv32Update.log"},
      {false, {}, ""},
  };
  for (const auto& c : cases) {
    // Replaces the whole set, so no folder of an earlier row is still reported as present.
    g_present = c.present;
    EXPECT_EQ(record::HistoryLogPath(c.legacy, FakeExists), c.log_path)
        << (c.legacy ? "legacy" : "modern") << " with " << c.present.size() << " folders";
  }
  // g_present outlives the test, so it is emptied for whatever uses FakeExists next.
  g_present.clear();
}

// Reads the fields as local time, as HistoryLine prints local time. The expected stamps therefore
// hold in whatever time zone the test runs.
std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm = {};
  // std::tm counts years from 1900 and months from 0, so March 2024 is stored as 124 and 2.
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // A negative value lets mktime work out whether daylight saving applies. With 0 a summer date
  // would be taken as standard time and could print an hour off.
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

TEST(HistoryLineTest, LocalStampBaseNameAndExe) {
  struct Case {
    std::time_t time;
    const char* base_name;
    const char* line;
  } cases[] = {
      {LocalTime(2024, 3, 5, 14, 7, 9), "upd2024", "2024/03/05 14:07:09 upd2024.exe\n"},
      {LocalTime(2000, 1, 1, 0, 0, 0), "atl24240415", "2000/01/01 00:00:00 atl24240415.exe\n"},
      {LocalTime(2031, 12, 31, 23, 59, 59), "sym240415srv", "2031/12/31 23:59:59 sym240415srv.exe\n"},
      // The base name is taken byte for byte (code page 932 here).
      {LocalTime(2024, 4, 15, 9, 30, 0), "更新表", "2024/04/15 09:30:00 更新表.exe\n"},
      {LocalTime(2024, 4, 15, 9, 30, 0), "", "2024/04/15 09:30:00 .exe\n"},
      // A time the runtime cannot convert leaves the stamp empty.
      {static_cast<std::time_t>(-1), "upd", "upd.exe\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(record::HistoryLine(c.time, c.base_name), c.line);
  }
}

// Gives each test its own folder with no log in it. log_ is only a path at first, and the test
// decides whether a file, a folder or nothing stands there.
class AppendHistoryLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char temp[MAX_PATH + 1];
    GetTempPathA(sizeof temp, temp);
    // GetTempPathA returns a path that ends in a separator, so the name is joined directly. The
    // process id and the test name keep parallel runs and different tests apart.
    folder_ = std::string(temp) + "deziza-record-" + std::to_string(GetCurrentProcessId()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
    CreateDirectoryA(folder_.c_str(), nullptr);
    log_ = folder_ + "/Voriv32Update.log";
    DeleteFileA(log_.c_str());
  }
  void TearDown() override {
    // log_ may be a file or, in one test, a folder. The call for the other kind just fails.
    // folder_ goes last because RemoveDirectoryA removes only an empty folder.
    DeleteFileA(log_.c_str());
    RemoveDirectoryA(log_.c_str());
    RemoveDirectoryA(folder_.c_str());
  }
  // Binary mode keeps \r\n visible instead of folding it to \n. A log that cannot be opened reads
  // as an empty string.
  std::string Content() const {
    std::ifstream in(log_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Replaces the earlier content. The temporary stream closes at the end of the statement, so no
  // handle is left when the append starts.
  void Write(const std::string& bytes) const { std::ofstream(log_, std::ios::binary) << bytes; }

  std::string folder_, log_;
};

TEST_F(AppendHistoryLineTest, CreatesTheLogThenAppendsBehindWhatIsThere) {
  // The line is passed with \n and read back with \r\n, so the line end is widened while writing
  // and not by HistoryLine.
  auto result = record::AppendHistoryLine(log_, "2024/03/05 14:07:09 upd2024.exe\n");
  EXPECT_EQ(result.outcome, record::HistoryOutcome::kWritten);
  EXPECT_EQ(result.log_path, log_);
  EXPECT_EQ(Content(), "2024/03/05 14:07:09 upd2024.exe\r\n");

  record::AppendHistoryLine(log_, "2024/03/06 08:00:00 upd2024.exe\n");
  EXPECT_EQ(Content(), "2024/03/05 14:07:09 upd2024.exe\r\n2024/03/06 08:00:00 upd2024.exe\r\n");

  // Earlier content is kept byte for byte, even without a final line end.
  Write("written by hand\r\nno line end");
  record::AppendHistoryLine(log_, "2024/03/07 08:00:00 更新.exe\n");
  EXPECT_EQ(Content(), "written by hand\r\nno line end2024/03/07 08:00:00 更新.exe\r\n");
}

TEST_F(AppendHistoryLineTest, AppendsWhileAnotherProgramHasTheLogOpen) {
  Write("one\r\n");
  // Windows checks sharing both ways: this handle permits other writers, and the append in turn
  // has to permit this handle's read and write access, or its open fails.
  HANDLE other = CreateFileA(log_.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  EXPECT_EQ(record::AppendHistoryLine(log_, "two\n").outcome, record::HistoryOutcome::kWritten);
  CloseHandle(other);
  EXPECT_EQ(Content(), "one\r\ntwo\r\n");
}

TEST_F(AppendHistoryLineTest, ALogThatCannotBeOpenedIsAResultNotAnError) {
  // A folder where the log should be.
  ASSERT_TRUE(CreateDirectoryA(log_.c_str(), nullptr));
  // Declared outside the macro because the assignment happens inside ASSERT_NO_THROW and the
  // checks below need the value.
  record::HistoryResult result;
  ASSERT_NO_THROW(result = record::AppendHistoryLine(log_, "line\n"));
  EXPECT_EQ(result.outcome, record::HistoryOutcome::kNotOpened);
  EXPECT_EQ(result.log_path, log_);
  // Only a nonzero code is required, so the test does not depend on which error the system picks
  // for a folder.
  EXPECT_NE(result.os_error, 0u);
}

}  // namespace
