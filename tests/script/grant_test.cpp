// GrantEveryoneAccess on real files and folders of the test prefix.  Wine
// keeps access lists as Unix modes, so the tests look at result codes and at
// which accounts hold an allow entry, never at access masks.
#include <windows.h>

#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>

#include <map>
#include <string>

#include "script/grant.hpp"
#include "test_support/windows_files.hpp"

namespace deziza::script {
namespace {

using test::RemoveTree;
using test::ScratchFolder;

constexpr const char* kEveryone = "S-1-1-0";

// The accounts (SIDs as text) that hold allow entries in the access list of
// path, each with the rights of its entries together; {"(unreadable)", 0}
// when the list cannot be read.
std::map<std::string, ACCESS_MASK> Allowed(const std::string& path) {
  PACL list = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &list, nullptr,
                            &descriptor) != ERROR_SUCCESS) {
    return {{"(unreadable)", 0}};
  }
  std::map<std::string, ACCESS_MASK> allowed;
  for (DWORD i = 0; list != nullptr && i < list->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(list, i, &ace)) continue;
    if (static_cast<ACE_HEADER*>(ace)->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    auto* allow = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    char* text = nullptr;
    if (ConvertSidToStringSidA(&allow->SidStart, &text)) {
      allowed[text] |= allow->Mask;
      LocalFree(text);
    }
  }
  LocalFree(descriptor);
  return allowed;
}

// Whether Everyone may write path.  (Wine keeps access lists as Unix modes:
// whether a right is there is all that can be told, not the exact masks.)
bool EveryoneMayWrite(const std::string& path) {
  auto allowed = Allowed(path);
  auto everyone = allowed.find(kEveryone);
  return everyone != allowed.end() && (everyone->second & FILE_WRITE_DATA) != 0;
}

// Grants by group_name and checks that Everyone may write afterwards and that
// every account allowed before still is.
void ExpectGranted(const std::string& path, const char* group_name = "Everyone") {
  SCOPED_TRACE(path);
  auto before = Allowed(path);
  ASSERT_FALSE(EveryoneMayWrite(path));
  EXPECT_EQ(GrantEveryoneAccess(path, group_name), kGrantWritten);
  EXPECT_TRUE(EveryoneMayWrite(path));
  auto after = Allowed(path);
  for (const auto& [sid, rights] : before) EXPECT_TRUE(after.count(sid)) << sid << " lost its entry";
}

class GrantTest : public ::testing::Test {
 protected:
  ScratchFolder scratch_{"deziza-grant-test"};
};

TEST_F(GrantTest, MissingPathIsNotReadAndMakesNothing) {
  EXPECT_EQ(GrantEveryoneAccess(scratch_ / "missing.dll"), kGrantNotRead);
  EXPECT_EQ(GrantEveryoneAccess(scratch_ / "missing/a.dll"), kGrantNotRead);
  EXPECT_EQ(GrantEveryoneAccess(""), kGrantNotRead);
  EXPECT_EQ(scratch_.Listing(), "");
}

TEST_F(GrantTest, FileAndFolderGetTheEntryKeepOthersAndTakeItTwice) {
  scratch_.Make("a.dll", "a");
  scratch_.Make("LAY/");
  for (const std::string& path : {scratch_ / "a.dll", scratch_ / "LAY"}) {
    ExpectGranted(path);
    auto once = Allowed(path);
    EXPECT_EQ(GrantEveryoneAccess(path), kGrantWritten) << path << ", second time";
    EXPECT_EQ(Allowed(path), once) << path << ", second time";
  }
  EXPECT_EQ(scratch_.Content("a.dll"), "a");
}

TEST_F(GrantTest, ReadOnlyFileAndFileHeldOpenWithoutSharingAreGranted) {
  // What a placed file may be: read-only (its attribute came with it), or
  // open in a program that shares nothing.  Neither keeps its access list
  // from being read and written.  (Wine keeps the read-only attribute in
  // the Unix mode, which the grant rewrites: the attribute is not looked at.)
  scratch_.Make("ro.dll", "r");
  const std::string read_only = scratch_ / "ro.dll";
  ASSERT_TRUE(SetFileAttributesA(read_only.c_str(), FILE_ATTRIBUTE_READONLY));
  ExpectGranted(read_only);
  SetFileAttributesA(read_only.c_str(), FILE_ATTRIBUTE_NORMAL);

  scratch_.Make("held.dll", "h");
  const std::string held = scratch_ / "held.dll";
  HANDLE holder = CreateFileA(held.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  ExpectGranted(held);
  CloseHandle(holder);
  EXPECT_EQ(scratch_.Content("held.dll"), "h");
}

TEST_F(GrantTest, PathsWithForwardSlashesAndDoubleByteNames) {
  // The installer builds destinations with "/"; 表 and ソ end in 0x5C.
  scratch_.Make("表/ソ.dll", "x");
  ExpectGranted(scratch_.Path() + "/表/ソ.dll");
  ExpectGranted(scratch_.Path() + "/表");
}

TEST_F(GrantTest, GroupNameTheSystemDoesNotKnowFallsBackToTheWellKnownSid) {
  // As on a system where Everyone has a localised name.
  scratch_.Make("a.dll");
  ExpectGranted(scratch_ / "a.dll", "No Such Group Anywhere");
}

// The owner, group and access list of path as one block (its marks
// included), or "(unreadable)".
std::string Security(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "(unreadable)";
  std::string bytes(4096, '\0');
  DWORD needed = 0;
  const bool read =
      GetKernelObjectSecurity(file, OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                              bytes.data(), static_cast<DWORD>(bytes.size()), &needed);
  CloseHandle(file);
  if (!read) return "(unreadable)";
  bytes.resize(GetSecurityDescriptorLength(bytes.data()));
  return bytes;
}

TEST_F(GrantTest, WithAMemoEveryFileGetsWhatTheWholeGrantGivesItsTwin) {
  // Three folders whose lists differ: one opened to Everyone (its files
  // inherit the entry), one as made, one named with a 0x5C trail byte.  In
  // each, twin.dll takes the whole grant without a memo; the other files,
  // taken folder after folder in turn with one memo, must come out the same,
  // byte for byte.  A file whose security differs before (granted already)
  // gets its own result: that of its own twin.  (On Windows the files of
  // open/ inherit its entry and those of plain/ do not; Wine keeps a file's
  // list as its Unix mode, the same in every folder.)
  scratch_.Make("open/");
  scratch_.Make("plain/");
  scratch_.Make("表/");
  ASSERT_EQ(GrantEveryoneAccess(scratch_ / "open"), kGrantWritten);
  const std::string folders[] = {scratch_ / "open", scratch_ / "plain", scratch_.Path() + "/表"};
  constexpr int kFiles = 4;
  for (const std::string& folder : folders) {
    for (const std::string name : {"twin.dll", "again.dll", "again-twin.dll", "0.dll", "1.dll", "2.dll", "3.dll"}) {
      HANDLE file = CreateFileA((folder + "/" + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
      ASSERT_NE(file, INVALID_HANDLE_VALUE);
      CloseHandle(file);
    }
    ASSERT_EQ(GrantEveryoneAccess(folder + "/twin.dll"), kGrantWritten);
    ASSERT_EQ(GrantEveryoneAccess(folder + "/again.dll"), kGrantWritten);
    ASSERT_EQ(GrantEveryoneAccess(folder + "/again-twin.dll"), kGrantWritten);
    ASSERT_EQ(GrantEveryoneAccess(folder + "/again-twin.dll"), kGrantWritten);
  }

  GrantMemo memo;
  for (int i = 0; i < kFiles; ++i) {
    for (const std::string& folder : folders) {
      EXPECT_EQ(GrantEveryoneAccess(folder + "/" + std::to_string(i) + ".dll", memo), kGrantWritten);
    }
  }
  for (const std::string& folder : folders) {
    EXPECT_EQ(GrantEveryoneAccess(folder + "/again.dll", memo), kGrantWritten);
  }

  for (const std::string& folder : folders) {
    SCOPED_TRACE(folder);
    const std::string twin = Security(folder + "/twin.dll");
    ASSERT_NE(twin, "(unreadable)");
    for (int i = 0; i < kFiles; ++i) EXPECT_EQ(Security(folder + "/" + std::to_string(i) + ".dll"), twin) << i;
    EXPECT_EQ(Security(folder + "/again.dll"), Security(folder + "/again-twin.dll"));
    EXPECT_TRUE(EveryoneMayWrite(folder + "/0.dll"));
  }
  // The first file of each folder takes the whole grant, the others the memo.
  EXPECT_EQ(memo.Replays(), static_cast<std::size_t>(std::size(folders) * (kFiles - 1)));
}

TEST_F(GrantTest, AMemoIsNotUsedForFoldersNorForAMissingFile) {
  scratch_.Make("LAY/");
  scratch_.Make("LAY/sub/");
  scratch_.Make("LAY/other/");
  GrantMemo memo;
  EXPECT_EQ(GrantEveryoneAccess(scratch_ / "LAY\\sub", memo), kGrantWritten);
  EXPECT_EQ(GrantEveryoneAccess(scratch_ / "LAY\\other", memo), kGrantWritten);
  EXPECT_EQ(GrantEveryoneAccess(scratch_ / "LAY\\missing.dll", memo), kGrantNotRead);
  EXPECT_EQ(memo.Replays(), 0u);
  EXPECT_TRUE(EveryoneMayWrite(scratch_ / "LAY\\other"));
  EXPECT_EQ(Security(scratch_ / "LAY\\sub"), Security(scratch_ / "LAY\\other"));
}

// A file whose full path (with "\\" separators) is exactly length bytes,
// made through the wide API, which takes paths of any length.  The name is
// padded with 'n' and ends in tail.
std::string MakeFileOfPathLength(const ScratchFolder& scratch, std::size_t length, const std::string& tail) {
  std::string path = scratch.Path() + "\\";
  path += std::string(length - path.size() - tail.size(), 'n') + tail;
  wchar_t wide[1024] = L"\\\\?\\";
  int n = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()), wide + 4, 1000);
  EXPECT_GT(n, 0);
  wide[4 + n] = L'\0';
  HANDLE h = CreateFileW(wide, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(h, INVALID_HANDLE_VALUE) << path;
  CloseHandle(h);
  return path;
}

TEST_F(GrantTest, NameCutTo260BytesWithoutSplittingACharacter) {
  // 260 bytes are used whole.
  const std::string whole = MakeFileOfPathLength(scratch_, 260, "");
  ASSERT_EQ(whole.size(), 260u);
  ExpectGranted(whole);
  // 261 bytes and more are cut to 260: the first 260 name the file above.
  RemoveTree(whole);
  MakeFileOfPathLength(scratch_, 260, "");
  EXPECT_EQ(GrantEveryoneAccess(whole + "x"), kGrantWritten);
  EXPECT_TRUE(EveryoneMayWrite(whole));
  EXPECT_EQ(GrantEveryoneAccess(whole + "\\more\\than\\that"), kGrantWritten);
  RemoveTree(whole);
  EXPECT_EQ(GrantEveryoneAccess(whole + "x"), kGrantNotRead);

  // Byte 260 would be the first byte of 表 (95 5C): the cut is at 259.
  const std::string shorter = MakeFileOfPathLength(scratch_, 259, "");
  EXPECT_EQ(GrantEveryoneAccess(shorter + "表"), kGrantWritten);
  EXPECT_TRUE(EveryoneMayWrite(shorter));
  RemoveTree(shorter);

  // Bytes 259 and 260 are 月 (8C 8E), whose second byte could begin a
  // character: the character is whole at the cut and is kept.
  const std::string moon = MakeFileOfPathLength(scratch_, 260, "月");
  EXPECT_EQ(GrantEveryoneAccess(moon + "x"), kGrantWritten);
  EXPECT_TRUE(EveryoneMayWrite(moon));
}

}  // namespace
}  // namespace deziza::script
