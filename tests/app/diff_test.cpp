// deziza-pack diff end to end: two release trees, the package diff and build
// make of them, installed through the dialog over OLD.  Afterwards the
// program root holds NEW's bytes for every file NEW holds, a file NEW lacks
// stays as OLD left it (a script cannot remove it), and nothing is left in
// the scratch folder.
// This file is compiled to code page 932.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "run_support.hpp"

namespace deziza::runtest {
namespace {

struct File {
  const char* path;       // below the tree, "\" between folders
  const char* old_bytes;  // nullptr: not in OLD
  const char* new_bytes;  // nullptr: not in NEW
};

// Added, changed (also to bytes of the same length), unchanged, removed, a
// time alone changed, nested folders, names whose second byte is 0x5C
// (表 ソ 能 十 予), and a top folder sent to %fldlink.
// clang-format off
const File kFiles[] = {
    {"same.txt",                 "same\r\n",  "same\r\n"},
    {"time.dat",                 "time\r\n",  "time\r\n"},
    {"DIFF\\a.lay",              "abc",       "abd"},
    {"DIFF\\深い\\予定.txt",       nullptr,     "new\r\n"},
    {"表\\能\\ソフト.csv",          "1,2\r\n",   "1,2,3\r\n"},
    {"表\\十.txt",                "十\r\n",    "十\r\n"},
    {"表示.exe",                  nullptr,     "MZ new"},
    {"gone\\g.txt",              "gone",      nullptr},
    {"removed.dll",              "old",       nullptr},
    {"fld\\in\\link.dat",         "link 1",    "link 2"},
};
// clang-format on

void SetTime(const std::string& path, WORD year) {
  HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  SYSTEMTIME system{year, 2, 0, 3, 4, 5, 6, 0};
  FILETIME time;
  SystemTimeToFileTime(&system, &time);
  SetFileTime(file, nullptr, nullptr, &time);
  CloseHandle(file);
}

TEST(DiffTest, ThePackageTurnsOldIntoNew) {
  SuiteFoldersGuard guard;
  const std::string root = kModernRoot;
  const std::string fldlink = "C:\\voriv32\\fldlink";
  const bool had_fldlink = Exists(fldlink);
  // The installed place of a tree path.
  const auto installed = [&](const std::string& path) {
    return path.rfind("fld\\", 0) == 0 ? fldlink + path.substr(3) : root + "\\" + path;
  };
  const auto clean = [&] {
    for (const char* top : {"same.txt", "time.dat", "DIFF", "表", "表示.exe", "gone", "removed.dll"}) {
      RemoveTree(root + "\\" + top);
      DeleteFileA((root + "\\" + top).c_str());
    }
    RemoveTree(fldlink + "\\in");
    if (!had_fldlink) RemoveTree(fldlink);
  };
  clean();

  RunFolders f("deziza-diff-");
  for (const File& file : kFiles) {
    if (file.old_bytes) WriteBytes(f.Root() + "\\old\\" + file.path, file.old_bytes);
    if (file.old_bytes) WriteBytes(installed(file.path), file.old_bytes);
    if (file.new_bytes) WriteBytes(f.Root() + "\\new\\" + file.path, file.new_bytes);
  }
  SetTime(f.Root() + "\\old\\time.dat", 2001);
  SetTime(f.Root() + "\\new\\time.dat", 2024);
  SetTime(installed("time.dat"), 2001);

  // diff into the (empty) source folder, then build; RunFolders::Pack builds src.
  ASSERT_EQ(RunProgram(DEZIZA_PACK, "diff old new --out src --map fld=%fldlink", f.Root()), 0u);
  EXPECT_FALSE(Exists(f.Root() + "\\src\\same.txt")) << "an unchanged file was packed";
  EXPECT_FALSE(Exists(f.Root() + "\\src\\time.dat")) << "a file whose time alone changed was packed";
  EXPECT_EQ(ReadBytes(f.Root() + "\\src\\表\\能\\ソフト.csv"), "1,2,3\r\n");
  auto installer = f.Launch(f.Pack("atl24240415.exe"));

  ASSERT_EQ(installer->Press(IDOK), drive::Pressed::kHandled);
  const std::string panel = installer->ControlText(kPanel);
  EXPECT_EQ(panel.find("【エラー】"), std::string::npos) << panel;
  ASSERT_GE(panel.size(), CompletedTail().size());
  EXPECT_EQ(panel.substr(panel.size() - CompletedTail().size()), CompletedTail()) << panel;
  for (const File& file : kFiles) {
    SCOPED_TRACE(file.path);
    if (file.new_bytes) {
      EXPECT_EQ(ReadBytes(installed(file.path)), file.new_bytes);
      if (!file.old_bytes || std::string(file.old_bytes) != file.new_bytes) {
        EXPECT_TRUE(GrantsEveryone(installed(file.path))) << "placed by move, which opens it to everyone";
      }
    } else {
      EXPECT_EQ(ReadBytes(installed(file.path)), file.old_bytes) << "a file NEW lacks stays as it was";
    }
  }
  EXPECT_FALSE(Exists(f.Scratch())) << "the scratch folder stayed";
  EXPECT_TRUE(installer->Close());
  clean();
}

}  // namespace
}  // namespace deziza::runtest
