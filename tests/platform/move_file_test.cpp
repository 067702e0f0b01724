// MoveFileReplacing on real files: within C:, and from C: to E:, which
// tests/support/with_other_volume.sh puts on another file system (a small
// tmpfs) for the run.  The cases across volumes are left out when E: is on
// C:'s file system (the wrapper mounts a tmpfs only as root).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/move_file.hpp"

namespace deziza::platform {
namespace {

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Returns nothing because the ASSERT macros need a void function. An existing file is emptied and
// written anew.
void Write(const std::string& path, const std::string& content) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(h, content.data(), static_cast<DWORD>(content.size()), &written, nullptr));
  CloseHandle(h);
}

// Content of a file, "(none)" when there is none, "(folder)" for a folder.
std::string Content(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return "(none)";
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return "(folder)";
  // Sharing is as wide as reading needs, but a file that another handle holds without sharing
  // still gives "(unreadable)". The move test therefore reads the destination before it takes such
  // a handle and after it has let go.
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "(unreadable)";
  std::string data;
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0) data.append(buffer, got);
  CloseHandle(h);
  return data;
}

// Removes a file or a whole tree, and does nothing for a path that does not exist. The attributes
// are reset first because DeleteFileA refuses a read-only file; a failed delete is taken to mean a
// folder.
void RemoveAll(const std::string& path) {
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (DeleteFileA(path.c_str())) return;
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA((path + "\\*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = data.cFileName;
      // Following "." or ".." would make the recursion run in circles or climb out of the tree.
      if (name != "." && name != "..") RemoveAll(path + "\\" + name);
    } while (FindNextFileA(find, &data));
    // The search handle keeps the folder in use, so it is closed before the folder is removed.
    FindClose(find);
  }
  RemoveDirectoryA(path.c_str());
}

// Works with two folders of the same name, here_ in the temp folder and there_ on E:. Both are
// cleared before use, since an earlier process with the same id may have left files behind.
class MoveFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char temp[MAX_PATH + 1] = {};
    GetTempPathA(sizeof temp, temp);
    const std::string name = "deziza-move-test-" + std::to_string(GetCurrentProcessId());
    here_ = std::string(temp) + name;
    there_ = "E:\\" + name;
    for (const std::string& folder : {here_, there_}) {
      RemoveAll(folder);
      CreateDirectoryA(folder.c_str(), nullptr);
    }
  }
  void TearDown() override {
    RemoveAll(here_);
    RemoveAll(there_);
  }
  // Whether E: is another volume than C:, asked of the system.
  bool AcrossVolumes() {
    Write(here_ + "\\probe", "p");
    // Without the flag that allows copying, the system refuses a move to another volume, and that
    // refusal is the answer looked for.
    const bool moved = MoveFileExA((here_ + "\\probe").c_str(), (there_ + "\\probe").c_str(), 0);
    // The error code is read before the deletes below can overwrite it. Any other failure counts
    // as the same volume.
    const bool other = !moved && GetLastError() == ERROR_NOT_SAME_DEVICE;
    DeleteFileA((here_ + "\\probe").c_str());
    DeleteFileA((there_ + "\\probe").c_str());
    return other;
  }

  std::string here_, there_;
};

// What is prepared before the move; each case sets up one of these.
enum class Before { kNothing, kOld, kReadOnlyPartial, kFolder, kHeldOpen, kNoFolder, kNoSource, kVolumeFull };

// Each case builds its own dest folder, prepares the state in before, moves, and then looks at
// three things: the destination, the source and the partial copy. Success means new content and no
// source; failure means both ends as they were.
TEST_F(MoveFileTest, TheDestinationHoldsTheOldFileOrTheNewOneWhole) {
  struct Case {
    const char* name;
    bool across;
    Before before;
    bool placed;
  } cases[] = {
      {"same volume, new", false, Before::kNothing, true},
      {"same volume, replaces", false, Before::kOld, true},
      {"across, new", true, Before::kNothing, true},
      {"across, replaces", true, Before::kOld, true},
      {"across, a read-only partial copy of a cut-off run is replaced", true, Before::kReadOnlyPartial, true},
      {"across, onto a folder", true, Before::kFolder, false},
      {"across, onto a file held open", true, Before::kHeldOpen, false},
      {"across, the destination folder is missing", true, Before::kNoFolder, false},
      {"across, no source", true, Before::kNoSource, false},
      // The copy fails half-way: the old file stays whole.
      {"across, the volume fills during the copy", true, Before::kVolumeFull, false},
  };
  const bool other_volume = AcrossVolumes();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.across && !other_volume) {
      std::printf("E: is on C:'s file system (no tmpfs was mounted): case left out\n");
      continue;
    }
    const std::string folder = (c.across ? there_ : here_) + "\\dest";
    RemoveAll(folder);
    CreateDirectoryA(folder.c_str(), nullptr);
    // The partial copy is expected beside the destination, under its name with ".partial" added.
    const std::string from = here_ + "\\new.bin", to = folder + "\\a.bin", partial = to + ".partial";
    std::string fresh = "new content";
    std::string old = "old content";
    if (c.before == Before::kVolumeFull) {
      // Leave less free space on E: than the new file needs.
      ULARGE_INTEGER free_bytes{};
      ASSERT_TRUE(GetDiskFreeSpaceExA("E:\\", &free_bytes, nullptr, nullptr));
      // Keeps the filler from being written to a large disk if E: is not the small volume.
      ASSERT_LT(free_bytes.QuadPart, 512ull << 20) << "E: is not the small volume of the test";
      // Leaves 256 KiB free. The new file has 1 MiB and cannot fit, so the copy breaks off
      // part-way, while the 11 bytes of the old file, written after the filler, still can.
      Write(folder + "\\filler", std::string(static_cast<std::size_t>(free_bytes.QuadPart - (256u << 10)), 'f'));
      fresh.assign(1u << 20, 'n');
    }
    if (c.before != Before::kNoSource) Write(from, fresh);
    HANDLE held = INVALID_HANDLE_VALUE;
    switch (c.before) {
      case Before::kOld:
      case Before::kVolumeFull:
        Write(to, old);
        break;
      case Before::kReadOnlyPartial:
        Write(partial, "part");
        // A read-only file cannot simply be opened for writing or deleted, so the leftover has to
        // be dealt with before the new copy starts.
        SetFileAttributesA(partial.c_str(), FILE_ATTRIBUTE_READONLY);
        break;
      case Before::kFolder:
        CreateDirectoryA(to.c_str(), nullptr);
        break;
      case Before::kHeldOpen:
        Write(to, old);
        break;
      case Before::kNoFolder:
        RemoveAll(folder);
        break;
      default:
        break;
    }
    // Taken before the handle below is opened; afterwards it would read "(unreadable)".
    const std::string before = Content(to);
    if (c.before == Before::kHeldOpen) {
      // Share mode 0 shuts out every other open, so the destination cannot be replaced while held
      // is open.
      held = CreateFileA(to.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      ASSERT_NE(held, INVALID_HANDLE_VALUE);
    }

    EXPECT_EQ(MoveFileReplacing(from, to), c.placed);
    // Released before the destination is read again, so that its real content is compared.
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    // Compared whole, shown by size: the contents run to a megabyte.
    const std::string after = Content(to);
    if (c.placed) {
      EXPECT_TRUE(after == fresh) << "the destination holds " << after.size() << " bytes, not the new file";
      EXPECT_FALSE(Exists(from)) << "the source stayed";
    } else {
      // Where there was no file, before is "(none)" or "(folder)", so this also catches a
      // destination that a failed move created.
      EXPECT_TRUE(after == before) << "the destination changed: " << after.size() << " bytes, " << before.size()
                                   << " before";
      EXPECT_TRUE(Content(from) == (c.before == Before::kNoSource ? "(none)" : fresh)) << "the source changed";
    }
    // Holds for failures too, and for the read-only leftover that the case itself planted.
    EXPECT_FALSE(Exists(partial)) << "a partial copy stayed";
    // Also frees the volume of its filler, which would leave a later case no room.
    RemoveAll(folder);
    DeleteFileA(from.c_str());
  }
}

// A file renamed through its open handle ends as the plain rename leaves
// it, whatever is at the destination; a destination whose name Windows
// reads otherwise than the file system (a final dot or space, a stream, a
// device), or another volume, is not taken: nothing changes, and the caller
// goes by RenameReplacing.
TEST_F(MoveFileTest, RenamedThroughItsHandleAsByItsName) {
  enum class There { kNothing, kOld, kReadOnly, kFolder, kHeldOpen, kNoFolder };
  struct Case {
    const char* name;
    There there;
    std::string to;  // below the folder ("<e>" for E:'s)
    bool taken;      // by the handle
  };
  // clang-format off
  const Case cases[] = {
      {"onto nothing", There::kNothing, "a.dll", true},
      {"onto an old file", There::kOld, "a.dll", true},
      {"onto a read-only file", There::kReadOnly, "a.dll", true},
      {"onto a folder", There::kFolder, "a.dll", true},
      {"onto a file held open", There::kHeldOpen, "a.dll", true},
      {"into a missing folder", There::kNoFolder, "none/a.dll", true},
      {"a double-byte name (0x5C trail byte)", There::kNothing, "\x95\x5C.dll", true},
      {"a final dot", There::kNothing, "a.dll.", false},
      {"a final space", There::kNothing, "a.dll ", false},
      {"a stream", There::kNothing, "a.dll:s", false},
      {"a device", There::kNothing, "nul", false},
  };
  // clang-format on
  const bool across = AcrossVolumes();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string outcomes[2];
    for (int by_handle = 0; by_handle < 2; ++by_handle) {
      const std::string from = here_ + "\\from.dll", folder = here_ + "\\to";
      const std::string to = folder + "\\" + c.to, at = folder + "\\a.dll";
      CreateDirectoryA(folder.c_str(), nullptr);
      Write(from, "new");
      HANDLE held = INVALID_HANDLE_VALUE;
      switch (c.there) {
        case There::kOld:
          Write(at, "old");
          break;
        case There::kReadOnly:
          Write(at, "old");
          SetFileAttributesA(at.c_str(), FILE_ATTRIBUTE_READONLY);
          break;
        case There::kFolder:
          CreateDirectoryA(at.c_str(), nullptr);
          break;
        case There::kHeldOpen:
          Write(at, "old");
          held = CreateFileA(at.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
          ASSERT_NE(held, INVALID_HANDLE_VALUE);
          break;
        default:
          break;
      }
      bool renamed;
      if (by_handle) {
        FileToMove moving(from);
        ASSERT_TRUE(moving.IsOpen());
        renamed = moving.RenameReplacing(to);
        EXPECT_TRUE(renamed || !c.taken || c.there != There::kNothing) << "not taken";
        moving.Close();
        if (!c.taken) {
          EXPECT_FALSE(renamed);
          EXPECT_EQ(Content(from), "new");
          renamed = RenameReplacing(from, to);
        }
      } else {
        renamed = RenameReplacing(from, to);
      }
      if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
      outcomes[by_handle] = std::string(renamed ? "renamed " : "not renamed ") + Content(from) + " " + Content(at);
      RemoveAll(folder);
      DeleteFileA(from.c_str());
    }
    EXPECT_EQ(outcomes[1], outcomes[0]);
  }

  // A folder, a missing file, another volume: not taken.
  CreateDirectoryA((here_ + "\\dir").c_str(), nullptr);
  EXPECT_FALSE(FileToMove(here_ + "\\dir").IsOpen());
  EXPECT_FALSE(FileToMove(here_ + "\\missing.dll").IsOpen());
  Write(here_ + "\\dot.dll", "d");
  EXPECT_FALSE(FileToMove(here_ + "\\dot.dll.").IsOpen()) << "read otherwise than written";
  EXPECT_TRUE(FileToMove(here_ + "\\.\\dot.dll").IsOpen());
  if (across) {
    Write(here_ + "\\far.dll", "far");
    FileToMove moving(here_ + "\\far.dll");
    ASSERT_TRUE(moving.IsOpen());
    EXPECT_FALSE(moving.RenameReplacing(there_ + "\\far.dll"));
    moving.Close();
    EXPECT_EQ(Content(here_ + "\\far.dll"), "far");
    EXPECT_EQ(Content(there_ + "\\far.dll"), "(none)");
  }
}

}  // namespace
}  // namespace deziza::platform
