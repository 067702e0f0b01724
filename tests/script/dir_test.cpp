// The dir command against the test prefix's real folders, registry and
// suite configuration file.  D: and E: are two empty folders mapped as drives
// for this program's run (with_drives.sh).  Every case prepares what it
// names, runs one line and removes again what it or the line made.  Expected
// texts are code page 932 bytes (this file is compiled to code page 932).
#include <windows.h>

#include <aclapi.h>
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/errors.hpp"
#include "platform/process_values.hpp"
#include "platform/reporter.hpp"
#include "script/commands.hpp"
#include "script/target_folder.hpp"
#include "script/tokens.hpp"
#include "test_support/operator_texts.hpp"
#include "test_support/windows_files.hpp"

namespace deziza::script {
namespace {

using platform::StringList;

// One panel line as Dir should report it. The closing \r\n matters beyond the text, since Run
// counts these pairs to know how many refreshes to expect.
std::string Changed(const std::string& folder) { return test::texts::kFolderChanged + folder + "\r\n"; }
std::string Created(const std::string& folder) { return test::texts::kFolderCreated + folder + "\r\n"; }
std::string CreationFailed(const std::string& folder) { return test::texts::kFolderCreationFailed + folder + "\r\n"; }

// Where %voriv32 leads when the legacy flag is off. kLegacyRoot is its counterpart when the flag
// is on, so the same line gives C:/Voriv32/pgm/LAY or C:/Program Files/$$$/LAY.
const std::string kModernRoot = "C:/Voriv32/pgm";
const std::string kLegacyRoot = "C:/Program Files/$$$";
// The trailing spaces belong to the key. The case with "master drive=" and no spaces expects the
// master folder to be reported as not found, while a difference in capitals alone still matches.
const std::string kMasterKey = "master drive         ";

struct RegistryValue {
  std::string name;
  DWORD type;
  std::string data;  // REG_SZ data without its terminator
};

// kAny leaves the disk unchecked and an existing folder in place. The other two have the folder
// moved aside first. kExists then wants it made by the line and writable for Everyone, and kAbsent
// wants it still missing.
enum class After { kAny, kExists, kAbsent };

// One line of script with its surroundings and its expected outcome. Each member has a default, so
// a row names only what matters to it. Designated initializers must follow the declaration order,
// so a new member's position decides where rows may name it.
struct DirCase {
  std::string name = {};
  std::string line = {};
  bool legacy = false;
  std::vector<std::string> folders = {};      // made before the line
  std::vector<std::string> files = {};        // made (empty) before the line
  std::vector<RegistryValue> registry = {};   // under HKCU\EUDC\932
  // Without a value there is no configuration file during the case. An empty string is different:
  // the file exists and has no lines.
  std::optional<std::string> config = {};     // content of c:/$$$/sys/r-config.sys
  // Also the expected folder whenever the line throws or its variable cannot be resolved and
  // nothing is appended, since the target then stays as it was.
  std::string previous = {};                  // target folder before the line
  // Outcome.
  bool throws = false;                   // the missing-token error
  std::string folder = {};                    // target folder afterwards
  std::string reports = {};                   // panel text
  After after = After::kAny;             // the target folder on disk
};

using test::Exists;
using test::IsFolder;
using test::RemoveTree;

// Whether the access list of path lets Everyone write (the grant; a folder
// made without it lets Everyone read only).
bool EveryoneMayWrite(const std::string& path) {
  // Points into the block that descriptor owns, so it is never freed itself and must not be used
  // after the LocalFree below.
  PACL list = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // A path that is missing or whose access list cannot be read counts as not writable, which fails
  // the check in Run.
  if (GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &list,
                            nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
  PSID everyone = nullptr;
  // Builds the well-known SID of Everyone, S-1-1-0, from the world authority and a single
  // sub-authority. It is allocated and has to be given back with FreeSid.
  AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone);
  bool may_write = false;
  for (DWORD i = 0; list != nullptr && i < list->AceCount; ++i) {
    ACE_HEADER* ace = nullptr;
    // The cast below fits only the layout of an access-allowed entry, so entries of another type
    // are passed over, as is one that cannot be fetched.
    if (!GetAce(list, i, reinterpret_cast<void**>(&ace)) || ace->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    auto* allowed = reinterpret_cast<ACCESS_ALLOWED_ACE*>(ace);
    // The SID is stored inside the entry and SidStart is its first part, so its address serves as
    // the SID pointer. On a folder the FILE_WRITE_DATA bit is the right to add files.
    if (EqualSid(&allowed->SidStart, everyone) && (allowed->Mask & FILE_WRITE_DATA) != 0) may_write = true;
  }
  FreeSid(everyone);
  LocalFree(descriptor);
  return may_write;
}

// Every folder on the way to path and path itself, shallowest first
// ("C:/a/b" gives "C:/a", "C:/a/b"); both separators count.
std::vector<std::string> Chain(const std::string& path) {
  std::vector<std::string> chain;
  // Starts behind "C:/" or behind a leading "/", so the root itself is never a step. "D:/"
  // therefore gives an empty chain, and "/x" gives just "/x".
  const std::size_t begin = path.size() > 2 && path[1] == ':' ? 3 : 1;
  for (std::size_t i = begin; i <= path.size(); ++i) {
    const bool lead = i < path.size() && IsDBCSLeadByte(static_cast<BYTE>(path[i]));
    if (i == path.size() || path[i] == '/' || path[i] == '\\') {
      // A separator right after another one adds no step, so "C:/Voriv32/pgm//x" gives
      // "C:/Voriv32", "C:/Voriv32/pgm" and "C:/Voriv32/pgm//x".
      if (i > begin && path[i - 1] != '/' && path[i - 1] != '\\') chain.push_back(path.substr(0, i));
    }
    // Steps over the second byte of a double-byte character, because it can have the value of a
    // backslash, as in 95 5C, and would otherwise split the character.
    if (lead) ++i;
  }
  return chain;
}

// Remembers which of the given paths exist, and removes afterwards the
// shallowest one on each path's chain that did not.
class DiskState {
 public:
  // Has to run before anything on the path is made, since it notes what exists at this moment. A
  // step created earlier would be taken as already there and left behind.
  void Watch(const std::string& path) {
    if (path.empty()) return;
    std::vector<std::pair<std::string, bool>> chain;
    for (const std::string& step : Chain(path)) chain.emplace_back(step, Exists(step));
    chains_.push_back(std::move(chain));
  }
  ~DiskState() {
    for (const auto& chain : chains_) {
      for (const auto& [step, existed] : chain) {
        if (!existed) {
          // Removing the shallowest new step takes everything below it along, so the walk stops
          // here. If C:/Voriv32 was there and pgm was not, C:/Voriv32/pgm goes with its LAY folder
          // and C:/Voriv32 stays.
          RemoveTree(step);
          break;
        }
      }
    }
  }

 private:
  std::vector<std::vector<std::pair<std::string, bool>>> chains_;
};

// A folder that other tests of the prefix may have left where a case wants
// none: moved aside for the case and put back after.
class Aside {
 public:
  explicit Aside(const std::string& path) : path_(path) {
    // With an empty path or nothing on disk aside_ stays empty, and the destructor reads that as
    // nothing to put back.
    if (path_.empty() || !Exists(path_)) return;
    aside_ = path_ + ".deziza-dir-test-" + std::to_string(GetCurrentProcessId());
    // The new name differs only by a suffix, so the folder stays under the same parent and the
    // move is a plain rename. EXPECT is used because the ASSERT macros return from the function,
    // which a constructor does not allow.
    EXPECT_TRUE(MoveFileA(path_.c_str(), aside_.c_str())) << path_;
  }
  // A copy would run the destructor twice for the same folder, and the second run would remove
  // what the first had just put back.
  Aside(const Aside&) = delete;
  Aside& operator=(const Aside&) = delete;
  ~Aside() {
    if (aside_.empty()) return;
    // MoveFileA does not replace an existing folder, so whatever the case made under the original
    // name has to go first.
    RemoveTree(path_);
    MoveFileA(aside_.c_str(), path_.c_str());
  }

 private:
  std::string path_;
  std::string aside_;
};

// HKCU\EUDC\932 for one case: made with the case's values, removed after
// (the whole EUDC key when it was not there before).
class EudcKey {
 public:
  explicit EudcKey(const std::vector<RegistryValue>& values) {
    HKEY eudc;
    // Looks at EUDC and not at its subkey 932, because the destructor uses the answer to decide
    // between deleting both keys and deleting single values.
    existed_ = RegOpenKeyExA(HKEY_CURRENT_USER, "EUDC", 0, KEY_READ, &eudc) == ERROR_SUCCESS;
    if (existed_) RegCloseKey(eudc);
    if (values.empty()) return;
    HKEY key;
    // RegCreateKeyExA also makes the missing EUDC key above 932, so one call is enough on a
    // registry that has neither.
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "EUDC\\932", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    for (const RegistryValue& value : values) {
      std::string data = value.data;
      // The stored size of a registry string includes its terminator. An empty string is thus
      // written as one zero byte, not as a value without data.
      if (value.type == REG_SZ || value.type == REG_EXPAND_SZ) data.push_back('\0');
      EXPECT_EQ(RegSetValueExA(key, value.name.c_str(), 0, value.type, reinterpret_cast<const BYTE*>(data.data()),
                               static_cast<DWORD>(data.size())),
                ERROR_SUCCESS);
      names_.push_back(value.name);
    }
    RegCloseKey(key);
  }
  ~EudcKey() {
    if (!existed_) {
      // RegDeleteKeyA refuses a key that still has subkeys, so 932 is deleted before EUDC. When
      // the case had no values both calls fail and nothing changes.
      RegDeleteKeyA(HKEY_CURRENT_USER, "EUDC\\932");
      RegDeleteKeyA(HKEY_CURRENT_USER, "EUDC");
      return;
    }
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "EUDC\\932", 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
    // The key was there before the case, so only the names written by the constructor are deleted
    // and other values stay.
    for (const std::string& name : names_) RegDeleteValueA(key, name.c_str());
    RegCloseKey(key);
  }

 private:
  bool existed_ = false;
  std::vector<std::string> names_;
};

// The suite configuration file for one case, its earlier content put back
// after.
class ConfigurationFile {
 public:
  ConfigurationFile(const std::optional<std::string>& content, DiskState& disk) {
    std::ifstream in(kSuiteConfigurationFile, std::ios::binary);
    // Set only if the file could be opened. A missing file is thereby told apart from an empty
    // one, which is saved as an empty string.
    if (in) saved_ = std::string(std::istreambuf_iterator<char>(in), {});
    // Windows can refuse to delete a file that is still open, so the stream is closed before
    // DeleteFileA.
    in.close();
    DeleteFileA(kSuiteConfigurationFile);
    // The file is already deleted at this point, so a case without content runs with no
    // configuration file at all.
    if (!content) return;
    disk.Watch(kSuiteConfigurationFile);
    // CreateDirectoryA makes one level per call, hence the parent first. For a folder that already
    // exists the call fails without effect.
    CreateDirectoryA("c:/$$$", nullptr);
    CreateDirectoryA("c:/$$$/sys", nullptr);
    std::ofstream out(kSuiteConfigurationFile, std::ios::binary | std::ios::trunc);
    out << *content;
    EXPECT_TRUE(out.good());
  }
  ~ConfigurationFile() {
    if (!saved_) return;
    std::ofstream out(kSuiteConfigurationFile, std::ios::binary | std::ios::trunc);
    out << *saved_;
  }

 private:
  std::optional<std::string> saved_;
};

// Holds the surroundings shared by the whole table: the two mapped drives and a scratch folder as
// the current one. What belongs to a single case is set up and taken down inside Run.
class DirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(IsFolder("D:/") && IsFolder("E:/")) << "D: and E: are not mapped: run this test through with_drives.sh";
    char temp[MAX_PATH + 1];
    ASSERT_GT(GetTempPathA(sizeof temp, temp), 0u);
    scratch_ = std::string(temp) + "deziza-dir-test-" + std::to_string(GetCurrentProcessId());
    // Fails if the folder is already there, so relative paths of the cases start from an empty
    // folder.
    ASSERT_TRUE(CreateDirectoryA(scratch_.c_str(), nullptr));
    char current[MAX_PATH + 1];
    GetCurrentDirectoryA(sizeof current, current);
    previous_current_ = current;
    // Relative folders of the cases land here; "/x" on the same drive.
    ASSERT_TRUE(SetCurrentDirectoryA(scratch_.c_str()));
  }
  void TearDown() override {
    // Windows does not remove a folder that is the current one of a process, so the earlier folder
    // is restored before the scratch tree is deleted.
    SetCurrentDirectoryA(previous_current_.c_str());
    RemoveTree(scratch_);
    // The startup values belong to the process, and the last case may have left the legacy flag
    // on.
    platform::SetStartupValues(false, "");
  }

  // Runs the case's line; the target folder, panel text and refreshes are
  // checked against the case.
  void Run(const DirCase& c) {
    SCOPED_TRACE(c.name + ": " + c.line);
    // Locals are destroyed in reverse order, so aside has to come before disk: the folder made by
    // the line is removed first, and then the one moved aside returns. The other way round, disk
    // would delete the folder just put back.
    Aside aside(c.after == After::kAny ? std::string() : c.folder);
    DiskState disk;
    // Every path is watched before the first folder is made, for the loops below would otherwise
    // make new folders look old.
    for (const std::string& folder : c.folders) disk.Watch(folder);
    for (const std::string& file : c.files) disk.Watch(file);
    disk.Watch(c.folder);
    // A failed ASSERT leaves only Run. The destructors above still clean up, and the loop in the
    // test goes on to the next case.
    for (const std::string& folder : c.folders) ASSERT_TRUE(CreateFolders(folder)) << folder;
    for (const std::string& file : c.files) {
      std::ofstream out(file, std::ios::binary);
      ASSERT_TRUE(out.good()) << file;
    }
    // Aside has cleared the folder, but the case's own folders list could have made it again. Its
    // presence afterwards would then say nothing about the line.
    if (c.after == After::kExists) {
      ASSERT_FALSE(Exists(c.folder)) << "the case wants the folder missing first";
    }
    EudcKey eudc_key(c.registry);
    ConfigurationFile configuration(c.config, disk);
    platform::SetStartupValues(c.legacy, "");

    platform::RecordingReporter reporter;
    CEudcLibrary eudc("nosuch-eudc.dll");
    // A copy, so the table row stays unchanged. Dir changes this string through run, and the check
    // below reads it.
    std::string target = c.previous;
    ScriptRun run{reporter, eudc, target};
    StringList tokens;
    // Empty pieces between spaces count as tokens but one at the very end does not: "dir %voriv32
    // " still creates the folder, while "dir %voriv32  " has an empty token 3 and forbids it.
    SplitTokens(c.line, " ", tokens);
    if (c.throws) {
      // The checks after this block run for a throwing line as well, so it must also leave the
      // target folder as it was and the panel empty.
      EXPECT_THROW(Dir(tokens, run), platform::InvalidArgumentError);
    } else {
      Dir(tokens, run);
    }
    EXPECT_EQ(target, c.folder);
    EXPECT_EQ(reporter.Text(), c.reports);
    // One refresh per line of the panel, the last after the last text.
    int lines = 0;
    // Steps two bytes past each \r\n found. Created plus Changed holds two pairs, so two refreshes
    // are expected, and an empty report expects none.
    for (std::size_t at = 0; (at = c.reports.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
    EXPECT_EQ(reporter.RefreshCount(), lines);
    // The text seen at the last refresh has to equal the final text, so nothing may be reported
    // after it.
    EXPECT_EQ(reporter.Refreshed(), reporter.Text());
    if (c.after == After::kExists) {
      EXPECT_TRUE(IsFolder(c.folder)) << c.folder << " was not created";
      // Existence alone is not enough, since a folder made by the line must also have been granted
      // to Everyone.
      EXPECT_TRUE(EveryoneMayWrite(c.folder)) << c.folder << " was not opened to everyone";
    } else if (c.after == After::kAbsent) {
      EXPECT_FALSE(Exists(c.folder)) << c.folder << " was created";
    }
  }

  // Makes the missing steps from the top down, because each CreateDirectoryA call needs its
  // parent. Folders already present are passed over, and a file standing in the way gives false.
  static bool CreateFolders(const std::string& path) {
    for (const std::string& step : Chain(path)) {
      if (!IsFolder(step) && !CreateDirectoryA(step.c_str(), nullptr)) return false;
    }
    return true;
  }

  std::string scratch_;
  std::string previous_current_;
};

TEST_F(DirTest, FolderExpressions) {
  const std::string m = kModernRoot;
  // Written with backslashes on purpose: the case expects C:/$$$/font, so the file name is cut off
  // and the separators are turned into slashes.
  const std::string font_path = "C:\\$$$\\font\\zaziゴシ.tts";
  // In the row with several registry values, a is passed over for its type, b for its file name, c
  // for the missing dot and d for its forward slashes. Then e matches and gives C:/$$$/Font, and f
  // is not reached. The order of the values in such a row is part of the case.
  const DirCase cases[] = {
      // The program root, created when missing and then granted.
      {.name = "created", .line = "dir %voriv32/LAY", .folder = m + "/LAY",
       .reports = Created(m + "/LAY") + Changed(m + "/LAY"), .after = After::kExists},
      {.name = "legacy root", .line = "dir %voriv32/LAY", .legacy = true, .folders = {kLegacyRoot + "/LAY"},
       .folder = kLegacyRoot + "/LAY", .reports = Changed(kLegacyRoot + "/LAY")},
      {.name = "variable in capitals", .line = "dir %VORIV32", .folders = {m}, .folder = m, .reports = Changed(m)},
      // A token 3, whatever it says, forbids the creation.
      {.name = "-nmd", .line = "dir %voriv32 -nmd", .folder = m, .reports = Changed(m), .after = After::kAbsent},
      {.name = "any token 3", .line = "dir %voriv32 x", .folder = m, .reports = Changed(m), .after = After::kAbsent},
      {.name = "empty token 3", .line = "dir %voriv32  ", .folder = m, .reports = Changed(m), .after = After::kAbsent},
      {.name = "one trailing space", .line = "dir %voriv32 ", .folder = m, .reports = Created(m) + Changed(m),
       .after = After::kExists},
      // Components: ignored by %font and %mast, appended by the others.
      {.name = "font ignores", .line = "dir %font/sub", .folders = {"C:/$$$/font"}, .folder = "C:/$$$/font",
       .reports = Changed("C:/$$$/font")},
      {.name = "mast ignores", .line = "dir %mast/sub", .folders = {"D:/data"},
       .config = "x=1\r\n" + kMasterKey + "=D:\\data\r\n", .folder = "D:/data", .reports = Changed("D:/data")},
      {.name = "trailing slash", .line = "dir %voriv32/", .folders = {m}, .folder = m, .reports = Changed(m)},
      {.name = "doubled slash", .line = "dir %voriv32//x", .folders = {m + "/x"}, .folder = m + "//x",
       .reports = Changed(m + "//x")},
      {.name = "field host", .line = "dir %fldlink/data -nmd", .folder = "C:/voriv32/fldlink/data",
       .reports = Changed("C:/voriv32/fldlink/data")},
      {.name = "legacy field host", .line = "dir %FldLink/data -nmd", .legacy = true,
       .folder = "C:/$$$/fldlink/data", .reports = Changed("C:/$$$/fldlink/data")},
      // Optional parts: E: before D:, nothing when on neither.
      {.name = "E: and D:", .line = "dir %ziviruze/html", .folders = {"E:/Ziviruze/html", "D:/Ziviruze/html"},
       .folder = "E:/Ziviruze/html", .reports = Changed("E:/Ziviruze/html")},
      {.name = "D: only", .line = "dir %ziviruze/html", .folders = {"D:/Ziviruze/html"},
       .folder = "D:/Ziviruze/html", .reports = Changed("D:/Ziviruze/html")},
      {.name = "neither", .line = "dir %ziviruze/html", .previous = m, .folder = "", .reports = ""},
      {.name = "part on E: made below", .line = "dir %roraredaro/new", .folders = {"E:/Roraredaro"},
       .folder = "E:/Roraredaro/new", .reports = Created("E:/Roraredaro/new") + Changed("E:/Roraredaro/new"),
       .after = After::kExists},
      {.name = "part on D:", .line = "dir %ZAZUROVER", .folders = {"D:/Zazurover", "E:/Ziviruze"},
       .folder = "D:/Zazurover", .reports = Changed("D:/Zazurover")},
      // Literal paths, taken whole.
      {.name = "literal", .line = "dir C:/$$$/html/css", .folders = {"C:/$$$/html/css"}, .folder = "C:/$$$/html/css",
       .reports = Changed("C:/$$$/html/css")},
      {.name = "empty component 1", .line = "dir /x", .folders = {"/x"}, .folder = "/x", .reports = Changed("/x")},
      {.name = "unknown variable", .line = "dir %other/x", .folders = {"%other/x"}, .folder = "%other/x",
       .reports = Changed("%other/x")},
      {.name = "both separators", .line = "dir C:\\deziza-dir\\a/b", .folder = "C:\\deziza-dir\\a/b",
       .reports = Created("C:\\deziza-dir\\a/b") + Changed("C:\\deziza-dir\\a/b"), .after = After::kExists},
      {.name = "trail byte 0x5C", .line = "dir C:/deziza-dir/表/ソ", .folder = "C:/deziza-dir/表/ソ",
       .reports = Created("C:/deziza-dir/表/ソ") + Changed("C:/deziza-dir/表/ソ"), .after = After::kExists},
      // A missing token 2 or component 1.
      {.name = "dir alone", .line = "dir", .previous = m, .throws = true, .folder = m, .reports = ""},
      {.name = "empty token 2", .line = "dir  ", .previous = m, .throws = true, .folder = m, .reports = ""},
      // The registered screen font.
      {.name = "screen font", .line = "dir %scrfont", .folders = {"C:/$$$/font"},
       .registry = {{"SystemDefaultEUDCFont", REG_SZ, font_path}}, .folder = "C:/$$$/font",
       .reports = Changed("C:/$$$/font")},
      {.name = "no font, previous folder", .line = "dir %scrfont/x", .folders = {m + "/x"}, .previous = m,
       .folder = m + "/x", .reports = Changed(m + "/x")},
      {.name = "no font, no previous", .line = "dir %scrfont/x -nmd", .folder = "/x", .reports = Changed("/x")},
      {.name = "bare file name", .line = "dir %scrfont -nmd", .registry = {{"a", REG_SZ, "ZAZIゴシ.TTS"}},
       .previous = m, .folder = "", .reports = Changed("")},
      {.name = "first REG_SZ match", .line = "dir %scrfont -nmd",
       .registry = {{"a", REG_EXPAND_SZ, "C:\\expand\\ZAZIゴシ.TTS"},
                    {"b", REG_SZ, "C:\\other\\EUDC.TTE"},
                    {"c", REG_SZ, "C:\\first\\ZaziゴシTTS"},
                    {"d", REG_SZ, "C:/slashes/ZAZIゴシ.TTS"},
                    {"e", REG_SZ, "C:\\$$$\\Font\\ZAZIゴシ.TTS"},
                    {"f", REG_SZ, "C:\\later\\ZAZIゴシ.TTS"}},
       .folder = "C:/$$$/Font", .reports = Changed("C:/$$$/Font")},
      {.name = "font folder with 0x5C trail byte", .line = "dir %scrfont -nmd",
       .registry = {{"a", REG_SZ, "C:\\表示\\ZAZIゴシ.TTS"}}, .folder = "C:/表示", .reports = Changed("C:/表示")},
      {.name = "value too long ends the search", .line = "dir %scrfont -nmd",
       .registry = {{"a", REG_SZ, "C:\\" + std::string(300, 'x') + "\\ZAZIゴシ.TTS"},
                    {"b", REG_SZ, "C:\\font\\ZAZIゴシ.TTS"}},
       .previous = m, .folder = m, .reports = Changed(m)},
      {.name = "empty font path", .line = "dir %scrfont", .registry = {{"a", REG_SZ, ""}}, .previous = m,
       .throws = true, .folder = m, .reports = ""},
      // The master folder of the configuration file.
      {.name = "key in capitals", .line = "dir %mast", .folders = {"D:/data"},
       .config = "MASTER DRIVE         =D:\\data\r\n", .folder = "D:/data", .reports = Changed("D:/data")},
      {.name = "key without its spaces", .line = "dir %mast", .config = "master drive=D:\\data\r\n",
       .previous = "C:/$$$/sys", .folder = "C:/$$$/sys", .reports = test::texts::kMasterFolderFailure + Changed("C:/$$$/sys")},
      {.name = "value untrimmed", .line = "dir %mast -nmd", .config = kMasterKey + "= D:\\\r\n", .folder = " D:/",
       .reports = Changed(" D:/")},
      {.name = "value up to the next =", .line = "dir %mast -nmd", .config = kMasterKey + "=D:\\a=b\n",
       .folder = "D:/a", .reports = Changed("D:/a")},
      {.name = "first master line", .line = "dir %mast -nmd",
       .config = kMasterKey + "=D:\\表\\data\r\n" + kMasterKey + "=D:\\later\r\n", .folder = "D:/表/data",
       .reports = Changed("D:/表/data")},
      {.name = "no master line", .line = "dir %mast", .config = "other=D:\\data\r\n", .previous = "C:/$$$/sys",
       .folder = "C:/$$$/sys", .reports = test::texts::kMasterFolderFailure + Changed("C:/$$$/sys")},
      {.name = "no configuration file", .line = "dir %mast -nmd", .previous = m, .folder = m,
       .reports = test::texts::kMasterFolderFailure + Changed(m)},
      {.name = "failure, then creation", .line = "dir %mast", .config = "", .previous = m + "/new",
       .folder = m + "/new", .reports = test::texts::kMasterFolderFailure + Created(m + "/new") + Changed(m + "/new"),
       .after = After::kExists},
      {.name = "empty configuration line", .line = "dir %mast", .config = "\r\n" + kMasterKey + "=D:\\data\r\n",
       .previous = m, .throws = true, .folder = m, .reports = ""},
      {.name = "key without value", .line = "dir %mast", .config = kMasterKey + "=\r\n", .previous = m,
       .throws = true, .folder = m, .reports = ""},
      // Creation that fails: the folder stays the target folder.
      {.name = "file in the way", .line = "dir C:/deziza-dir-file/new", .files = {"C:/deziza-dir-file"},
       .folder = "C:/deziza-dir-file/new",
       .reports = CreationFailed("C:/deziza-dir-file/new") + Changed("C:/deziza-dir-file/new"),
       .after = After::kAbsent},
      {.name = "absent drive", .line = "dir Q:/new", .folder = "Q:/new",
       .reports = CreationFailed("Q:/new") + Changed("Q:/new")},
      {.name = "empty folder", .line = "dir %scrfont", .folder = "", .reports = CreationFailed("") + Changed("")},
  };
  // The cases share the real disk and registry, so they run one after the other, and each sets up
  // its own surroundings within Run.
  for (const DirCase& c : cases) Run(c);
}

}  // namespace
}  // namespace deziza::script
