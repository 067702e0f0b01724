// deziza-pack diff end to end: two release trees, the update and the undo
// package that diff --undo and build make of them, installed through the
// dialog over OLD.  After the update the installed trees hold exactly NEW's
// files with NEW's bytes (a file NEW lacks is deleted); after the undo,
// exactly OLD's.  Nothing is left in the scratch folder.
// This file is compiled to code page 932.
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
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

// The files below folder, "\\"-separated from it, each with its bytes.
void FilesBelow(const std::string& folder, const std::string& prefix, std::map<std::string, std::string>& files) {
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const std::string name = data.cFileName;
    if (name == "." || name == "..") continue;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      FilesBelow(folder + "\\" + name, prefix + name + "\\", files);
    else
      files[prefix + name] = ReadBytes(folder + "\\" + name);
  } while (FindNextFileA(find, &data));
  FindClose(find);
}

void SetTime(const std::string& path, WORD year) {
  HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  SYSTEMTIME system{year, 2, 0, 3, 4, 5, 6, 0};
  FILETIME time;
  SystemTimeToFileTime(&system, &time);
  SetFileTime(file, nullptr, nullptr, &time);
  CloseHandle(file);
}

TEST(DiffTest, TheUpdateTurnsOldIntoNewAndTheUndoBack) {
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

  // What the installed trees hold, by tree path: every file below the
  // tops this test owns.
  const auto installed_files = [&] {
    std::map<std::string, std::string> files;
    for (const char* top : {"same.txt", "time.dat", "表示.exe", "removed.dll"})
      if (Exists(root + "\\" + top)) files[top] = ReadBytes(root + "\\" + top);
    for (const char* top : {"DIFF", "表", "gone"}) FilesBelow(root + "\\" + top, std::string(top) + "\\", files);
    FilesBelow(fldlink + "\\in", "fld\\in\\", files);
    return files;
  };
  const auto tree_files = [&](bool is_new) {
    std::map<std::string, std::string> files;
    for (const File& file : kFiles)
      if (const char* bytes = is_new ? file.new_bytes : file.old_bytes) files[file.path] = bytes;
    return files;
  };
  ASSERT_EQ(installed_files(), tree_files(false)) << "OLD is installed";

  // diff into the (empty) source folders, then build; RunFolders::Pack builds src.
  ASSERT_EQ(RunProgram(DEZIZA_PACK, "diff old new --out src --undo undo --map fld=%fldlink", f.Root()), 0u);
  EXPECT_FALSE(Exists(f.Root() + "\\src\\same.txt")) << "an unchanged file was packed";
  EXPECT_FALSE(Exists(f.Root() + "\\src\\time.dat")) << "a file whose time alone changed was packed";
  EXPECT_EQ(ReadBytes(f.Root() + "\\src\\表\\能\\ソフト.csv"), "1,2,3\r\n");
  EXPECT_EQ(ReadBytes(f.Root() + "\\undo\\removed.dll"), "old");
  const std::string undo_package = f.Start() + "\\undo24240415.exe";
  ASSERT_EQ(
      RunProgram(DEZIZA_PACK,
                 "build --installer \"" + std::string(DEZIZA_EXE) + "\" --out \"" + undo_package + "\" undo", f.Root()),
      0u);

  const auto install = [&](const std::string& package) {
    auto installer = f.Launch(package);
    ASSERT_EQ(installer->Press(IDOK), drive::Pressed::kHandled);
    const std::string panel = installer->ControlText(kPanel);
    EXPECT_EQ(panel.find("【エラー】"), std::string::npos) << panel;
    ASSERT_GE(panel.size(), CompletedTail().size());
    EXPECT_EQ(panel.substr(panel.size() - CompletedTail().size()), CompletedTail()) << panel;
    EXPECT_FALSE(Exists(f.Scratch())) << "the scratch folder stayed";
    EXPECT_TRUE(installer->Close());
  };

  install(f.Pack("atl24240415.exe"));
  EXPECT_EQ(installed_files(), tree_files(true)) << "after the update: exactly NEW";
  for (const File& file : kFiles) {
    SCOPED_TRACE(file.path);
    if (file.new_bytes && (!file.old_bytes || std::string(file.old_bytes) != file.new_bytes)) {
      EXPECT_TRUE(GrantsEveryone(installed(file.path))) << "placed by move, which opens it to everyone";
    }
  }

  install(undo_package);
  EXPECT_EQ(installed_files(), tree_files(false)) << "after the undo: exactly OLD";
  clean();
}

}  // namespace
}  // namespace deziza::runtest
