// CreateFolderChain against real folders of the test prefix.  Compiled to
// code page 932, so the names with 0x5C trail bytes (表, ソ) are real.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/folder_chain.hpp"
#include "test_support/windows_files.hpp"

using deziza::platform::CreateFolderChain;

namespace {

using deziza::test::IsFolder;
using deziza::test::RemoveTree;

class FolderChainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char temp[MAX_PATH + 1];
    GetTempPathA(sizeof temp, temp);
    root_ = std::string(temp) + "deziza-chain-test-" + std::to_string(GetCurrentProcessId());
    ASSERT_TRUE(CreateDirectoryA(root_.c_str(), nullptr));
    char current[MAX_PATH + 1];
    GetCurrentDirectoryA(sizeof current, current);
    previous_current_ = current;
    ASSERT_TRUE(SetCurrentDirectoryA(root_.c_str()));
  }
  void TearDown() override {
    SetCurrentDirectoryA(previous_current_.c_str());
    RemoveTree(root_);
  }

  std::string root_;
  std::string previous_current_;
};

TEST_F(FolderChainTest, MakesEveryMissingFolder) {
  struct Case {
    std::string folder;  // relative to the test's folder unless absolute
    std::string made;    // a folder that exists afterwards
  };
  const Case cases[] = {
      {"a/b/c", "a\\b\\c"},
      {"d\\e/f", "d\\e\\f"},
      {"g//h/", "g\\h"},
      {"a/b", "a\\b"},  // exists already
      // 表 and ソ end in the byte 0x5C: one folder each, not cut in two.
      {"表/ソ", "表\\ソ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    EXPECT_TRUE(CreateFolderChain(c.folder));
    EXPECT_TRUE(IsFolder(c.made));
  }
  EXPECT_FALSE(IsFolder(std::string("\x95")));
  EXPECT_TRUE(CreateFolderChain(root_ + "/i/j"));
  EXPECT_TRUE(IsFolder(root_ + "\\i\\j"));
  // Roots are not made, and they exist.
  EXPECT_TRUE(CreateFolderChain("C:/"));
  EXPECT_TRUE(CreateFolderChain("C:\\"));
}

TEST_F(FolderChainTest, FailsWhereNoFolderCanBe) {
  HANDLE file = CreateFileA("file", GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
  EXPECT_FALSE(CreateFolderChain("file"));
  EXPECT_FALSE(CreateFolderChain("file/sub"));
  EXPECT_FALSE(CreateFolderChain("Q:/absent/drive"));
  EXPECT_FALSE(CreateFolderChain(""));
}

}  // namespace
