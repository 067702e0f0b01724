// Carving and expansion, end to end under Windows: packages are built with
// deziza-pack (or assembled by hand where a fault is wanted) around a
// stand-in installer that carves its own file, and run with their own
// temporary folder.  Compiled with the CP932 execution character set.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "package/trailer.hpp"
#include "test_support/dll_image.hpp"
#include "test_support/operator_texts.hpp"
#include "test_support/raw_lha.hpp"
#include "test_support/windows_files.hpp"

namespace deziza::package {
namespace {

using Bytes = std::vector<std::uint8_t>;

using namespace deziza::test::texts;

// Reads in binary mode, so CR LF pairs and CP932 bytes arrive unchanged. A file that cannot be
// opened gives an empty result, the same as an empty file; tests that must tell the two apart ask
// Exists as well.
Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Returns void because ASSERT_TRUE needs that. A failed write ends this helper and marks the test
// as failed, but the calling test goes on.
void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

void WriteText(const std::string& path, const std::string& text) { WriteFile(path, Bytes(text.begin(), text.end())); }

using test::Exists;
using test::RemoveTree;

std::string Unhex(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// Runs a program and waits; returns its exit code.
DWORD RunProgram(const std::string& program, const std::string& arguments, const std::string& folder,
                 const std::string& environment = {}) {
  // The program's path is quoted so that one with spaces stays a single first argument. The string
  // is not const because CreateProcessA takes a writable command line.
  std::string command = "\"" + program + "\" " + arguments;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // A null environment lets the child inherit the test's own, and a null folder starts it in the
  // test's current folder. The block is passed as ANSI text, since the flags do not ask for a
  // Unicode one.
  if (!CreateProcessA(program.c_str(), command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                      environment.empty() ? nullptr : const_cast<char*>(environment.data()),
                      folder.empty() ? nullptr : folder.c_str(), &startup, &process)) {
    ADD_FAILURE() << "cannot start " << program << ": " << GetLastError();
    // No ASSERT here, as the function returns a value; 9999 stands for "no exit code", so a caller
    // that expects 0 fails too.
    return 9999;
  }
  // Waits at most two minutes. A program still running then yields STILL_ACTIVE (259) as its exit
  // code, which also fails a caller that expects 0.
  WaitForSingleObject(process.hProcess, 120000);
  DWORD code = 9999;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code;
}

// One level-2 member, stored, with the given folder and name bytes; or a
// symbolic link entry of that name.
Bytes RawMember(const std::vector<std::string>& folder, const std::string& name, const std::string& data,
                bool symlink = false) {
  // For a link, the name carries both the link and its target, as in "link|/etc", and the data
  // argument is ignored.
  deziza::lha::test::RawMember member =
      symlink ? deziza::lha::test::linkMember(name) : deziza::lha::test::storedMember(name, data);
  deziza::lha::test::setFolder(member, folder);
  return deziza::lha::test::rawLevel2(member);
}

// What the stand-in installer wrote about its run.
struct RunLog {
  std::map<std::string, std::string> values;
  // A key that the log lacks reads as an empty string and is added to the map, which is why this
  // operator cannot be const. Start checks that the log held at least one value.
  const std::string& operator[](const std::string& key) { return values[key]; }
  std::string Report() { return Unhex(values["report"]); }
};

// Gives each test its own folder tree: packages are built from src_, started in start_ and told
// through TMP and TEMP to work in tmp_. The usual path is WriteSource, then Pack or Assemble, then
// Start, whose RunLog and the files left in start_ and tmp_ are then checked.
class CarveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char temp[MAX_PATH + 1];
    GetTempPathA(sizeof temp, temp);
    // The process id and the test's name keep test programs that run at the same time out of each
    // other's folders. GetTempPathA ends its result with a backslash, so none is added.
    root_ = std::string(temp) + "deziza-carve-" + std::to_string(GetCurrentProcessId()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Names of parameterized tests contain "/", which would be taken as a folder separator.
    for (char& c : root_)
      if (c == '/') c = '_';
    // Clears what a run that never reached TearDown may have left under the same name;
    // CreateDirectoryA below fails if the folder exists.
    RemoveTree(root_);
    ASSERT_TRUE(CreateDirectoryA(root_.c_str(), nullptr));
    for (const char* sub : {"\\start", "\\tmp", "\\src"}) CreateDirectoryA((root_ + sub).c_str(), nullptr);
    start_ = root_ + "\\start";
    // Unlike start_ and src_, this ends with a backslash: TmpPath appends to it directly, and the
    // tests compare it with the temporary_folder that the installer logs.
    tmp_ = root_ + "\\tmp\\";
    src_ = root_ + "\\src";
    host_ = ReadFile(DEZIZA_CARVE_HOST);
    // A fatal failure in SetUp keeps the test's body from running, so no package is built around
    // an empty host.
    ASSERT_FALSE(host_.empty());
  }
  void TearDown() override { RemoveTree(root_); }

  // A package made by deziza-pack from src_.  --force: these scripts need
  // not place anything (what is tested here ends before the script runs).
  std::string Pack(const std::string& name, const std::string& library = {}) {
    const std::string out = root_ + "\\" + name;
    std::string args = "build --force --installer \"" + std::string(DEZIZA_CARVE_HOST) + "\" --out \"" + out + "\"";
    if (!library.empty()) args += " --library \"" + library + "\"";
    args += " \"" + src_ + "\"";
    // EXPECT rather than ASSERT, because this function returns a value. After a failed build the
    // path is still returned, and the Start that follows fails as well.
    EXPECT_EQ(RunProgram(DEZIZA_PACK, args, root_), 0u);
    return out;
  }

  // A package assembled by hand: host, gap, archive, library, trailer.
  std::string Assemble(const std::string& name, const Bytes& archive, const Bytes& library = {}, std::size_t gap = 0) {
    Bytes bytes = host_;
    // The filler moves the archive away from the end of the host, so that it can be found only
    // through the offset in the trailer.
    bytes.insert(bytes.end(), gap, 0xCC);
    // Must stand after the gap and before the archive is appended: the size of bytes at this point
    // is the archive's offset. With a gap of 777 that is the host's size plus 777.
    PackageTrailer trailer{static_cast<std::int32_t>(bytes.size()), static_cast<std::int32_t>(archive.size()),
                           static_cast<std::int32_t>(library.size())};
    bytes.insert(bytes.end(), archive.begin(), archive.end());
    bytes.insert(bytes.end(), library.begin(), library.end());
    const auto t = EncodeTrailer(trailer);
    bytes.insert(bytes.end(), t.begin(), t.end());
    const std::string path = root_ + "\\" + name;
    WriteFile(path, bytes);
    return path;
  }

  // Runs a package with the given start folder and a changed copy of the test's environment, then
  // parses the log it wrote. With carve_only the installer stops before the expansion, so temp.lzh
  // stays and can be compared.
  RunLog Start(const std::string& package, const std::string& folder, bool carve_only = false) {
    std::string env;
    // The block is a row of NUL-terminated strings closed by an empty one, so the loop steps over
    // each string and its NUL until it meets an empty string.
    for (const char* p = GetEnvironmentStringsA(); *p; p += std::strlen(p) + 1) {
      const std::string entry = p;
      // Windows ignores case in variable names, so "Temp" must be dropped like "TEMP". Entries
      // that start with "=", such as "=C:=C:\dir", get an empty name here and are kept.
      const std::string upper = [&] {
        std::string u = entry.substr(0, entry.find('='));
        for (char& c : u) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        return u;
      }();
      if (upper == "TMP" || upper == "TEMP" || upper.rfind("DEZIZA_CARVE", 0) == 0) continue;
      env += entry;
      env += '\0';
    }
    const std::string log = root_ + "\\log.txt";
    // Without this, a package that fails to start would be judged by the log of the run before it.
    DeleteFileA(log.c_str());
    // The NULs are appended as single characters, because a NUL inside a string literal would end
    // the text there.
    env += "TMP=" + tmp_ + '\0' + "TEMP=" + tmp_ + '\0' + "DEZIZA_CARVE_LOG=" + log + '\0';
    if (carve_only) env += std::string("DEZIZA_CARVE_ONLY=1") + '\0';
    // The second NUL in a row marks the end of the environment block.
    env += '\0';
    EXPECT_EQ(RunProgram(package, "", folder, env), 0u);
    RunLog result;
    std::ifstream in(log, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
      // Splits at the first "=", so a value may hold further ones.
      const auto eq = line.find('=');
      if (eq != std::string::npos) result.values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    EXPECT_FALSE(result.values.empty()) << "no log from " << package;
    return result;
  }

  // For "a/b/c.txt" this creates "a", then "a/b", and then writes the file. CreateDirectoryA makes
  // one level at a time, and its failure on a folder that already exists is ignored on purpose.
  void WriteSource(const std::string& relative, const std::string& text) {
    std::string path = src_;
    std::size_t from = 0;
    for (;;) {
      // Folders along the way ("/" separates them; CP932 names hold no "/").
      const std::size_t slash = relative.find('/', from);
      if (slash == std::string::npos) break;
      CreateDirectoryA((src_ + "\\" + relative.substr(0, slash)).c_str(), nullptr);
      from = slash + 1;
    }
    for (char c : relative) path += c == '/' ? '\\' : c;
    // The loop above put relative straight behind src_; this adds the separator between the two.
    path.insert(src_.size(), "\\");
    WriteText(path, text);
  }

  std::string TmpPath(const std::string& relative) { return tmp_ + relative; }

  std::string root_, start_, tmp_, src_;
  Bytes host_;
};

TEST_F(CarveTest, CarvesAndExpandsAPackageWithJapaneseFolders) {
  WriteSource("commands", "cd 更新\r\n");
  // In CP932 the second byte of 表, ソ, 能 and 予 is 0x5C, the code of the backslash. Code that splits
  // paths byte by byte would cut these names in two.
  WriteSource("更新/表示/ソフト.txt", "能力表\r\n");
  WriteSource("更新/予定.csv", std::string(5000, 'x'));
  WriteSource("readme.txt", "");
  const std::string package = Pack("atl24240415.exe");

  RunLog log = Start(package, start_);
  EXPECT_EQ(log["carved"], "1");
  EXPECT_EQ(log["expanded"], "1");
  EXPECT_EQ(log.Report(), "");
  EXPECT_EQ(log["start_folder"], start_);
  // The path is logged although this package carries no library; library_written tells whether a
  // copy was made.
  EXPECT_EQ(log["library_path"], start_ + "\\UNLHA32.DLL");
  EXPECT_EQ(log["library_written"], "0");
  EXPECT_EQ(log["temporary_folder"], tmp_);
  EXPECT_EQ(log["cwd"], tmp_ + "Duverev");

  // A finished expansion removes the carved archive. After a refused one it stays, as the tests
  // with damaged archives check.
  EXPECT_FALSE(Exists(TmpPath("temp.lzh")));
  const Bytes soft = ReadFile(TmpPath("Duverev\\更新\\表示\\ソフト.txt"));
  EXPECT_EQ(std::string(soft.begin(), soft.end()), "能力表\r\n");
  EXPECT_EQ(ReadFile(TmpPath("Duverev\\更新\\予定.csv")).size(), 5000u);
  EXPECT_EQ(ReadFile(TmpPath("Duverev\\commands")), ReadFile(src_ + "\\commands"));
  // An empty source file must still be placed as a file.
  EXPECT_TRUE(Exists(TmpPath("Duverev\\readme.txt")));
  EXPECT_FALSE(Exists(start_ + "\\UNLHA32.DLL"));

  // Stored modification times come back (to the second).
  WIN32_FILE_ATTRIBUTE_DATA source{}, placed{};
  ASSERT_TRUE(GetFileAttributesExA((src_ + "\\更新\\予定.csv").c_str(), GetFileExInfoStandard, &source));
  ASSERT_TRUE(GetFileAttributesExA(TmpPath("Duverev\\更新\\予定.csv").c_str(), GetFileExInfoStandard, &placed));
  // FILETIME counts units of 100 ns, so dividing by 10,000,000 gives whole seconds. The fractions
  // are dropped before the comparison because the placed file need not have them.
  auto seconds = [](const FILETIME& t) {
    return ((std::uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime) / 10000000;
  };
  EXPECT_EQ(seconds(placed.ftLastWriteTime), seconds(source.ftLastWriteTime));
}

TEST_F(CarveTest, LibraryImageIsWrittenOnlyWhereNothingExists) {
  WriteSource("commands", "");
  const std::string library = root_ + "\\lib.dll";
  WriteText(library, deziza::test::DllImage("library image"));
  const std::string with_library = Pack("with.exe", library);
  const std::string without_library = Pack("without.exe");
  const std::string dll = start_ + "\\UNLHA32.DLL";

  struct Case {
    const char* what;
    const std::string* package;
    bool existing;
    const char* written;
    std::string dll_after;  // empty: no file
  };
  const Case cases[] = {
      {"library, none there", &with_library, false, "1", deziza::test::DllImage("library image")},
      {"library, one there", &with_library, true, "0", "existing"},
      {"no library, none there", &without_library, false, "0", ""},
      {"no library, one there", &without_library, true, "0", "existing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one start folder, so the copy left by the case before must go first.
    DeleteFileA(dll.c_str());
    if (c.existing) WriteText(dll, "existing");
    RunLog log = Start(*c.package, start_, true);
    EXPECT_EQ(log["carved"], "1");
    EXPECT_EQ(log["library_written"], c.written);
    const Bytes after = ReadFile(dll);
    EXPECT_EQ(std::string(after.begin(), after.end()), c.dll_after);
    // ReadFile gives the same empty result for a missing and an empty file; this check makes sure
    // that no empty DLL was left.
    EXPECT_EQ(Exists(dll), !c.dll_after.empty());
  }
}

TEST_F(CarveTest, DriveRootStartFolderDoublesTheSeparator) {
  WriteSource("commands", "");
  const std::string library = root_ + "\\lib.dll";
  WriteText(library, deziza::test::DllImage());
  const std::string package = Pack("root.exe", library);
  // A copy already there would not be overwritten, and library_written would then be "0".
  DeleteFileA("C:\\UNLHA32.DLL");
  RunLog log = Start(package, "C:\\", true);
  EXPECT_EQ(log["start_folder"], "C:\\");
  // The start folder "C:\" already ends with a backslash and the installer adds "\UNLHA32.DLL"
  // regardless. Windows accepts the doubled separator, so the file still lands in the root.
  EXPECT_EQ(log["library_path"], "C:\\\\UNLHA32.DLL");
  EXPECT_EQ(log["library_written"], "1");
  const std::string image = deziza::test::DllImage();
  EXPECT_EQ(ReadFile("C:\\UNLHA32.DLL"), Bytes(image.begin(), image.end()));
  // This file lies outside root_, so TearDown would not remove it.
  DeleteFileA("C:\\UNLHA32.DLL");
}

TEST_F(CarveTest, StartFolderTooDeepForTheLibraryPathGetsNoCopy) {
  WriteSource("commands", "");
  const std::string library = root_ + "\\lib.dll";
  WriteText(library, deziza::test::DllImage());
  const std::string package = Pack("deep.exe", library);
  // A start folder that fits, but not with "\UNLHA32.DLL" behind it.
  std::string deep = start_;
  // With MAX_PATH at 260 this is 254. The loop adds folders of up to 40 letters until deep has 253
  // or 254 characters; the 12 characters of "\UNLHA32.DLL" would bring it to at least 265, past
  // the limit.
  const std::size_t length = MAX_PATH - 6;
  while (deep.size() + 1 < length) {
    deep += "\\" + std::string(std::min<std::size_t>(40, length - deep.size() - 1), 'd');
    ASSERT_TRUE(CreateDirectoryA(deep.c_str(), nullptr)) << deep;
  }
  ASSERT_LT(deep.size(), static_cast<std::size_t>(MAX_PATH));
  RunLog log = Start(package, deep);
  EXPECT_EQ(log["start_folder"], deep);
  EXPECT_EQ(log["carved"], "1");
  EXPECT_EQ(log["expanded"], "1");
  // An empty path stands for "no place for the library". The package carries one, yet carving and
  // expansion still succeed without a report.
  EXPECT_EQ(log["library_path"], "");
  EXPECT_EQ(log["library_written"], "0");
  EXPECT_EQ(log.Report(), "");
}

TEST_F(CarveTest, ArchiveFoundByOffsetAndStaleArchiveReplaced) {
  const Bytes archive = deziza::lha::test::rawArchive({RawMember({}, "commands", "exec a\r\n")});
  const Bytes library = {'M', 'Z', 1, 2, 3};
  const std::string package = Assemble("gap.exe", archive, library, 777);
  // Longer than the new archive, so a copy that overwrote the file without truncating it would
  // leave old bytes at its end.
  WriteFile(TmpPath("temp.lzh"), Bytes(100000, 0xAB));  // left by an earlier run
  RunLog log = Start(package, start_, true);
  EXPECT_EQ(log["carved"], "1");
  EXPECT_EQ(ReadFile(TmpPath("temp.lzh")), archive);
  EXPECT_EQ(ReadFile(start_ + "\\UNLHA32.DLL"), library);

  // An empty archive carves to an empty temp.lzh and expands to nothing.
  DeleteFileA((start_ + "\\UNLHA32.DLL").c_str());
  const std::string empty = Assemble("empty.exe", {});
  log = Start(empty, start_, true);
  EXPECT_EQ(log["carved"], "1");
  EXPECT_TRUE(Exists(TmpPath("temp.lzh")));
  EXPECT_TRUE(ReadFile(TmpPath("temp.lzh")).empty());
  log = Start(empty, start_);
  EXPECT_EQ(log["expanded"], "1");
  EXPECT_EQ(log["cwd"], tmp_ + "Duverev");
}

TEST_F(CarveTest, CopiesEveryByteWhateverTheSizeAgainstTheChunks) {
  // The copies go in chunks; sizes at and around a chunk's edge, and an
  // archive of several chunks followed by a library of more than one: each
  // copy holds exactly its region, the library read on from where the
  // archive's copy ended.
  auto bytes = [](std::size_t size, unsigned seed) {
    Bytes out(size);
    // The low byte of i * 131 repeats every 256 bytes, so the shift is mixed in to tell chunks
    // apart: 65536 bytes further on, i >> 9 has grown by 128, which flips the top bit. The seeds 1
    // and 2 make the archive differ from the library.
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>((i * 131 + seed) ^ (i >> 9));
    return out;
  };
  struct Case {
    std::size_t archive, library;
  };
  // clang-format off
  const Case cases[] = {{1023, 1025}, {65535, 65536}, {65536, 65537}, {3 * 65536 + 123, 65536 + 7}};
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.archive) + " + " + std::to_string(c.library));
    DeleteFileA((start_ + "\\UNLHA32.DLL").c_str());
    const Bytes archive = bytes(c.archive, 1), library = bytes(c.library, 2);
    // These bytes are no real archive, so the run must stop after carving.
    RunLog log = Start(Assemble("chunks.exe", archive, library, 3), start_, true);
    EXPECT_EQ(log["carved"], "1");
    EXPECT_EQ(ReadFile(TmpPath("temp.lzh")), archive);
    EXPECT_EQ(ReadFile(start_ + "\\UNLHA32.DLL"), library);
  }
}

TEST_F(CarveTest, RefusesFilesThatAreNotSoundPackages) {
  const Bytes archive = deziza::lha::test::rawArchive({RawMember({}, "commands", "")});
  auto with_trailer = [&](const std::string& name, std::int32_t offset, std::int32_t size, std::int32_t library,
                          const char* signature) {
    Bytes bytes = host_;
    bytes.insert(bytes.end(), archive.begin(), archive.end());
    auto t = EncodeTrailer({offset, size, library});
    // Overwrites the signature that EncodeTrailer wrote: 7 bytes from offset 12, behind the three
    // 32-bit numbers. The seventh byte counts too, so "packed!" is refused where "packed" and a
    // NUL is accepted.
    std::memcpy(t.data() + 12, signature, 7);
    bytes.insert(bytes.end(), t.begin(), t.end());
    WriteFile(root_ + "\\" + name, bytes);
    return root_ + "\\" + name;
  };
  const auto exe = static_cast<std::int32_t>(host_.size());
  const auto size = static_cast<std::int32_t>(archive.size());
  struct Case {
    const char* what;
    std::string package;
    std::string report;
  };
  const Case cases[] = {
      {"plain program", std::string(DEZIZA_CARVE_HOST), kNotPacked},
      {"packed and a non-zero byte", with_trailer("bang.exe", exe, size, 0, "packed!"), kNotPacked},
      {"upper-case signature", with_trailer("upper.exe", exe, size, 0, "PACKED\0"), kNotPacked},
      {"archive past the end", with_trailer("past.exe", exe, size + 100, 0, "packed\0"), kDamagedPackage},
      {"library past the end", with_trailer("lib.exe", exe, size, 1 << 20, "packed\0"), kDamagedPackage},
      {"offset past the end", with_trailer("far.exe", 0x7FFFFF00, size, 0, "packed\0"), kDamagedPackage},
      {"negative offset", with_trailer("neg.exe", -5, size, 0, "packed\0"), kDamagedPackage},
      {"negative size", with_trailer("negsize.exe", exe, -1, 0, "packed\0"), kDamagedPackage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DeleteFileA(TmpPath("temp.lzh").c_str());
    RunLog log = Start(c.package, start_);
    EXPECT_EQ(log["carved"], "0");
    EXPECT_EQ(log.Report(), c.report);
    EXPECT_EQ(Unhex(log["refreshed"]), c.report);
    // The current folder is logged without a closing backslash, and tmp_ has one. Carving has thus
    // moved to the temporary folder even when it refuses the package.
    EXPECT_EQ(log["cwd"] + "\\", tmp_);
    EXPECT_FALSE(Exists(TmpPath("temp.lzh")));
    EXPECT_FALSE(Exists(start_ + "\\UNLHA32.DLL"));
  }
}

TEST_F(CarveTest, ExpandsOverWhatAnEarlierRunLeft) {
  WriteSource("commands", "new script\r\n");
  WriteSource("voriv32/LAY/a.lay", "new");
  const std::string package = Pack("again.exe");
  CreateDirectoryA(TmpPath("Duverev").c_str(), nullptr);
  CreateDirectoryA(TmpPath("Duverev\\voriv32").c_str(), nullptr);
  CreateDirectoryA(TmpPath("Duverev\\voriv32\\LAY").c_str(), nullptr);
  WriteText(TmpPath("Duverev\\voriv32\\LAY\\a.lay"), "an older and longer content");
  // The old file is read-only as well as longer, so the expansion must get past the attribute and
  // also truncate the file.
  SetFileAttributesA(TmpPath("Duverev\\voriv32\\LAY\\a.lay").c_str(), FILE_ATTRIBUTE_READONLY);
  WriteText(TmpPath("Duverev\\left.txt"), "left");

  RunLog log = Start(package, start_);
  EXPECT_EQ(log["expanded"], "1");
  EXPECT_EQ(ReadFile(TmpPath("Duverev\\voriv32\\LAY\\a.lay")), Bytes({'n', 'e', 'w'}));
  EXPECT_TRUE(Exists(TmpPath("Duverev\\left.txt")));
}

TEST_F(CarveTest, HostileOrDamagedArchivesPlaceNothing) {
  const Bytes good = RawMember({}, "commands", "cd x\r\n");
  Bytes corrupt = deziza::lha::test::rawArchive({good, RawMember({"data"}, "table.csv", "0123456789")});
  // The archive keeps its length and its headers, so the fault shows only when the member's data
  // is checked against its CRC.
  corrupt[corrupt.size() - 3] ^= 0x01;  // a data byte of the second member
  Bytes truncated = deziza::lha::test::rawArchive({good, RawMember({}, "big.bin", std::string(3000, 'q'))});
  // Takes 1000 of the 3000 data bytes, so the header of big.bin promises more than the file holds.
  truncated.erase(truncated.end() - 1000, truncated.end());

  struct Case {
    const char* what;
    Bytes archive;
    std::string report;
  };
  // Apart from the last case, a good "commands" member stands before the bad one; since no Duverev
  // folder may be left, even that good member must not stay. The expected reports show folders
  // joined with "/" and the bytes of the name as stored.
  const Case cases[] = {
      {"parent folder", deziza::lha::test::rawArchive({good, RawMember({"..", ".."}, "evil.txt", "x")}),
       kUnsafeMember + "../../evil.txt" + kCannotContinue},
      {"absolute path", deziza::lha::test::rawArchive({good, RawMember({}, "\\Windows\\evil.txt", "x")}),
       kUnsafeMember + "\\Windows\\evil.txt" + kCannotContinue},
      {"drive letter", deziza::lha::test::rawArchive({good, RawMember({"C:"}, "evil.txt", "x")}),
       kUnsafeMember + "C:/evil.txt" + kCannotContinue},
      {"backslash escape", deziza::lha::test::rawArchive({good, RawMember({"a"}, "..\\..\\evil.txt", "x")}),
       kUnsafeMember + "a/..\\..\\evil.txt" + kCannotContinue},
      {"device name", deziza::lha::test::rawArchive({good, RawMember({}, "CON.txt", "x")}),
       kUnsafeMember + "CON.txt" + kCannotContinue},
      {"dots and a space", deziza::lha::test::rawArchive({good, RawMember({".. "}, "evil.txt", "x")}),
       kUnsafeMember + ".. /evil.txt" + kCannotContinue},
      {"symbolic link", deziza::lha::test::rawArchive({good, RawMember({}, "link|/etc", "", true)}),
       kUnsafeMember + "link|/etc" + kCannotContinue},
      {"NUL in a name", deziza::lha::test::rawArchive({good, RawMember({}, std::string("a\0b", 3), "x")}),
       kUnsafeMember + std::string("a\0b", 3) + kCannotContinue},
      {"CRC mismatch", corrupt, kDamagedMember + "data/table.csv" + kCannotContinue},
      {"truncated data", truncated, kDamagedMember + "big.bin" + kCannotContinue},
      {"not an archive", Bytes(300, 0x5A), kExpanderUnavailable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RemoveTree(TmpPath("Duverev"));
    const std::string package = Assemble("hostile.exe", c.archive);
    RunLog log = Start(package, start_);
    EXPECT_EQ(log["carved"], "1");
    EXPECT_EQ(log["expanded"], "0");
    EXPECT_EQ(log.Report(), c.report);
    EXPECT_EQ(log["cwd"] + "\\", tmp_);
    EXPECT_TRUE(Exists(TmpPath("temp.lzh")));
    EXPECT_FALSE(Exists(TmpPath("Duverev"))) << "something was placed";
    // This is where "../../evil.txt" would land: from tmp\Duverev, one step up is tmp and the
    // second is root_.
    EXPECT_FALSE(Exists(root_ + "\\evil.txt"));
  }
}

// A refusal met after megabytes were written (the data is decoded ahead of
// the writing): a damaged member, or a member that cannot be written.  What
// the expansion wrote is removed again; what an earlier run left stays.
TEST_F(CarveTest, ARefusalMidwayRemovesWhatTheExpansionWrote) {
  // 6 MiB. Two members of this size stand before the faulty last one, so much has been written by
  // the time the fault is met.
  const std::string big(6 << 20, 'b');
  const Bytes script = RawMember({}, "commands", "cd x\r\n");
  const Bytes first = RawMember({"data"}, "first.bin", big);
  Bytes damaged = deziza::lha::test::rawArchive(
      {script, first, RawMember({"data"}, "second.bin", big), RawMember({"late"}, "table.csv", "0123456789")});
  damaged[damaged.size() - 3] ^= 0x01;  // a data byte of the last member
  // "first.bin" is written as a file; a later member needs it as a folder.
  const Bytes unwritable = deziza::lha::test::rawArchive(
      {script, first, RawMember({"data"}, "second.bin", big), RawMember({"data", "first.bin"}, "x.txt", "x")});

  struct Case {
    const char* what;
    Bytes archive;
    std::string report;
  };
  const Case cases[] = {
      {"damaged member", damaged, kDamagedMember + "late/table.csv" + kCannotContinue},
      {"member that cannot be written", unwritable, kCannotWrite + "data/first.bin/x.txt" + kCannotContinue},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RemoveTree(TmpPath("Duverev"));
    // Here the target folder exists before the run, unlike in the test above, so the clean-up has
    // to tell its own files and folders from those it found.
    CreateDirectoryA(TmpPath("Duverev").c_str(), nullptr);
    WriteText(TmpPath("Duverev\\left.txt"), "left");
    RunLog log = Start(Assemble("midway.exe", c.archive), start_);
    EXPECT_EQ(log["expanded"], "0");
    EXPECT_EQ(log.Report(), c.report);
    EXPECT_TRUE(Exists(TmpPath("temp.lzh")));
    EXPECT_TRUE(Exists(TmpPath("Duverev\\left.txt")));
    EXPECT_FALSE(Exists(TmpPath("Duverev\\commands")));
    EXPECT_FALSE(Exists(TmpPath("Duverev\\data"))) << "written files stayed";
    EXPECT_FALSE(Exists(TmpPath("Duverev\\late")));
  }
  RemoveTree(TmpPath("Duverev"));
}

TEST_F(CarveTest, UncreatableArchiveCopyNamesTheFileAndTheCause) {
  WriteSource("commands", "");
  const std::string package = Pack("blocked.exe");
  // A folder where temp.lzh is to be written: the copy cannot be created.
  ASSERT_TRUE(CreateDirectoryA(TmpPath("temp.lzh").c_str(), nullptr));
  RunLog log = Start(package, start_);
  EXPECT_EQ(log["carved"], "-") << "carving returned";
  EXPECT_EQ(Unhex(log["error"]), "temp.lzh にアクセスできません。");
  EXPECT_EQ(log.Report(), "");
  EXPECT_FALSE(Exists(TmpPath("Duverev")));
  RemoveDirectoryA(TmpPath("temp.lzh").c_str());
}

}  // namespace
}  // namespace deziza::package
