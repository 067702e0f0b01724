// File and StdioFile against real files of the test prefix.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/errors.hpp"
#include "platform/file.hpp"

using deziza::platform::File;
using deziza::platform::FileError;
using deziza::platform::StdioFile;

namespace {

// Each test gets a folder named after the process id, so runs side by side keep apart. Paths from
// PathOf are remembered and deleted at the end, whether or not a file was made there.
class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char temp[MAX_PATH + 1];
    GetTempPathA(sizeof temp, temp);
    folder_ = std::string(temp) + "deziza-file-test-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(folder_.c_str(), nullptr);
  }
  void TearDown() override {
    // Files go first, since RemoveDirectoryA refuses a folder that still has entries. A path that
    // was never created or is listed twice only makes DeleteFileA fail, which is ignored.
    for (const auto& path : created_) DeleteFileA(path.c_str());
    RemoveDirectoryA(folder_.c_str());
  }
  std::string PathOf(const std::string& name) {
    created_.push_back(folder_ + "\\" + name);
    return created_.back();
  }
  // Opens without kNoTruncate, so making the same name again replaces the content; the line cases
  // rely on this, as they all use lines.txt. The File ends with the function, leaving the path
  // free for the test to open.
  std::string Make(const std::string& name, const std::string& content) {
    std::string path = PathOf(name);
    File file;
    EXPECT_TRUE(file.Open(path, File::kWrite | File::kCreate));
    file.Write(content.data(), content.size());
    return path;
  }
  // Returns the raw bytes, so CR LF stays visible to the tests that check line ends.
  static std::string Content(const std::string& path) {
    File file;
    EXPECT_TRUE(file.Open(path, File::kRead));
    std::string data(static_cast<std::size_t>(file.GetLength()), '\0');
    EXPECT_EQ(file.Read(data.data(), data.size()), data.size());
    return data;
  }

  std::string folder_;
  std::vector<std::string> created_;
};

TEST_F(FileTest, ReadsWritesAndSeeks) {
  std::string path = Make("data.bin", std::string("0123456789", 10));
  File file;
  ASSERT_TRUE(file.Open(path, File::kRead | File::kWrite));
  EXPECT_EQ(file.GetLength(), 10u);
  // Four back from the end of ten bytes is position 6, which leaves "6789" for a read that asks
  // for eight.
  EXPECT_EQ(file.Seek(-4, File::SeekFrom::kEnd), 6u);
  char buffer[8] = {};
  EXPECT_EQ(file.Read(buffer, 8), 4u);  // short read at the end
  EXPECT_EQ(std::string(buffer, 4), "6789");
  EXPECT_EQ(file.Read(buffer, 8), 0u);  // at the end
  EXPECT_EQ(file.Seek(2, File::SeekFrom::kBegin), 2u);
  // From 2, three further is 5. Writing two bytes there replaces "56" and ends at 7, hence
  // "01234ab789" below.
  EXPECT_EQ(file.Seek(3, File::SeekFrom::kCurrent), 5u);
  file.Write("ab", 2);
  EXPECT_EQ(file.GetPosition(), 7u);
  // A target before the start of the file is an error, not a move to position 0.
  EXPECT_THROW(file.Seek(-100, File::SeekFrom::kBegin), FileError);
  file.Close();
  file.Close();  // closing twice does nothing
  EXPECT_EQ(Content(path), "01234ab789");
}

TEST_F(FileTest, CreateEmptiesUnlessNoTruncate) {
  std::string path = Make("keep.txt", "old content");
  {
    File file;
    // The length of 11 is that of "old content": with kNoTruncate, kCreate opens an existing file
    // as it is.
    ASSERT_TRUE(file.Open(path, File::kWrite | File::kCreate | File::kNoTruncate));
    EXPECT_EQ(file.GetLength(), 11u);
  }
  EXPECT_EQ(Content(path), "old content");
  {
    File file;
    ASSERT_TRUE(file.Open(path, File::kWrite | File::kCreate));
    EXPECT_EQ(file.GetLength(), 0u);
  }
  EXPECT_EQ(Content(path), "");
}

// Open reports failure by its result and keeps the system's code, but any later use of the closed
// object throws. The missing file is the ordinary case a caller tests for; using the object
// regardless is a mistake and gets kNotOpen.
TEST_F(FileTest, FailedOpenLeavesAClosedFileThatThrows) {
  File file;
  EXPECT_FALSE(file.Open(PathOf("missing.bin"), File::kRead));
  EXPECT_EQ(file.LastOpenError(), static_cast<unsigned long>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(file.IsOpen());
  char byte;
  try {
    file.Read(&byte, 1);
    FAIL() << "Read on a closed file returned";
  } catch (const FileError& e) {
    EXPECT_EQ(e.GetCause(), FileError::Cause::kNotOpen);
    EXPECT_STRNE(e.Text(), "");
  }
  EXPECT_THROW(file.Write("x", 1), FileError);
  EXPECT_THROW(file.Seek(0, File::SeekFrom::kBegin), FileError);
  EXPECT_THROW(file.GetLength(), FileError);
  StdioFile text;
  EXPECT_FALSE(text.Open(PathOf("missing.txt"), File::kRead | File::kShareDenyNone));
  std::string line;
  EXPECT_THROW(text.ReadString(line), FileError);
}

// The constructor has no result to return, so a failed open throws. A missing file and a missing
// folder on the way to it must give different causes, and the message names the path so that the
// operator can find it.
TEST_F(FileTest, OpeningConstructorThrowsWithPathAndCause) {
  struct Case {
    const char* what;
    std::string path;
    unsigned flags;
    FileError::Cause cause;
  };
  const Case cases[] = {
      {"missing file", PathOf("missing.bin"), File::kRead, FileError::Cause::kFileNotFound},
      {"missing folder", folder_ + "\\no-such-folder\\x.bin", File::kCreate | File::kWrite,
       FileError::Cause::kBadPath},
      {"a folder of that name", folder_, File::kCreate | File::kWrite, FileError::Cause::kAccessDenied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      File file(c.path, c.flags);
      FAIL() << "opened " << c.path;
    } catch (const FileError& e) {
      EXPECT_EQ(e.Path(), c.path);
      EXPECT_EQ(e.GetCause(), c.cause);
      EXPECT_NE(std::string(e.Text()).find(c.path), std::string::npos) << e.Text();
    }
  }
  File opened(Make("present.bin", "abc"), File::kRead);
  EXPECT_TRUE(opened.IsOpen());
  EXPECT_EQ(opened.GetLength(), 3u);
}

TEST_F(FileTest, WriteWithoutWriteAccessThrowsWithPathAndCode) {
  std::string path = Make("ro.bin", "x");
  File file;
  // Opening succeeds; it is the later write that the system refuses, and the error must still know
  // the path given to Open.
  ASSERT_TRUE(file.Open(path, File::kRead));
  try {
    file.Write("y", 1);
    FAIL() << "Write on a read-only file returned";
  } catch (const FileError& e) {
    EXPECT_EQ(e.GetCause(), FileError::Cause::kAccessDenied);
    EXPECT_EQ(e.Path(), path);
    EXPECT_EQ(e.OsError(), static_cast<unsigned long>(ERROR_ACCESS_DENIED));
    EXPECT_NE(std::string(e.Text()).find(path), std::string::npos);
  }
}

TEST_F(FileTest, SharingFollowsTheFlags) {
  std::string path = Make("shared.bin", "x");
  File first;
  ASSERT_TRUE(first.Open(path, File::kRead));
  File second;
  // The first file lets others read but not write, so asking for write access fails while asking
  // for read access succeeds.
  EXPECT_FALSE(second.Open(path, File::kWrite)) << "without kShareDenyNone others may only read";
  EXPECT_TRUE(second.Open(path, File::kRead));
  // What an open file allows others lasts until it is closed, so both are closed before the more
  // generous flags are tried.
  first.Close();
  second.Close();
  ASSERT_TRUE(first.Open(path, File::kRead | File::kShareDenyNone));
  EXPECT_TRUE(second.Open(path, File::kWrite | File::kShareDenyNone));
}

struct LinesCase {
  const char* name;
  std::string content;
  std::vector<std::string> lines;
};

TEST_F(FileTest, ReadStringReadsTextModeLines) {
  // Longer than two reads of 4096 bytes, so one line has to be put together from several.
  const std::string long_line(10000, 'x');
  const std::string edge(4095, 'y');  // CR LF straddles the 4096-byte read
  // Only CR LF or a lone LF ends a line, and of several CRs just the one before LF is dropped:
  // "a\rb\r\r\n" gives "a\rb\r". Ctrl-Z acts as the end of the file: a line begun before it still
  // counts, nothing behind it does, and when it comes first there are no lines at all.
  const std::vector<LinesCase> cases = {
      {"crlf", "a\r\nb\r\n", {"a", "b"}},
      {"lf", "a\nb\n", {"a", "b"}},
      {"no final line end", "a\r\nb", {"a", "b"}},
      {"empty file", "", {}},
      {"empty lines", "\r\n\n", {"", ""}},
      {"lone cr stays", "a\rb\r\r\n", {"a\rb\r"}},
      {"cr at the end stays", "a\r", {"a\r"}},
      {"ctrl-z ends the input", "a\r\nb\x1A\r\nc\r\n", {"a", "b"}},
      {"ctrl-z first", "\x1A" "a\r\n", {}},
      {"trail byte 0x5C", "\x95\x5C\r\n\x83\x5C", {"\x95\x5C", "\x83\x5C"}},
      {"long line", long_line + "\r\nz", {long_line, "z"}},
      {"crlf across reads", edge + "\r\n" + edge, {edge, edge}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = Make("lines.txt", c.content);
    StdioFile file;
    ASSERT_TRUE(file.Open(path, File::kRead | File::kShareDenyNone));
    std::vector<std::string> lines;
    std::string line;
    while (file.ReadString(line)) lines.push_back(line);
    EXPECT_EQ(lines, c.lines);
    // The last successful call may have left text in line, so this shows that the failing call
    // clears it.
    EXPECT_TRUE(line.empty());
    EXPECT_FALSE(file.ReadString(line));  // stays at the end
  }
}

TEST_F(FileTest, WriteStringWritesCrLfAndAppends) {
  std::string path = PathOf("log.txt");
  // The first round has to create the file and the second has to add to it, each through a
  // StdioFile of its own.
  for (int i = 0; i < 2; ++i) {
    StdioFile file;
    ASSERT_TRUE(file.Open(path, File::kAppend | File::kShareDenyNone));
    // WriteString adds no line end by itself, so four calls make one line; the "\n" becomes CR LF
    // on disk.
    file.WriteString("2026/12/16 22:00:00 ");
    file.WriteString("atl24240415");
    file.WriteString(".exe");
    file.WriteString("\n");
  }
  EXPECT_EQ(Content(path),
            "2026/12/16 22:00:00 atl24240415.exe\r\n2026/12/16 22:00:00 atl24240415.exe\r\n");
}

}  // namespace
