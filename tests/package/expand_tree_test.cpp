// The writing pass on archives of many members, which several threads write
// at once.  The tree made is the one the members describe, each file with its
// bytes and its time, the later of two members of one name staying; a member
// that cannot be written, or a damaged one, refuses the archive by its own
// name whatever else is being written at the time (the earliest such member
// in archive order), and nothing the expansion made stays; a big member does
// not make the expander hold the members that follow it.  Each case is
// expanded a few times over: an order that only some runs meet shows.
#include <windows.h>

#include <psapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "lha/endian.hpp"
#include "lha/format.hpp"
#include "lha/stream.hpp"
#include "lha/writer.hpp"
#include "package/expand.hpp"
#include "test_support/raw_lha.hpp"
#include "test_support/windows_files.hpp"

namespace deziza::package {
namespace {

using Bytes = lha::test::Bytes;
using platform::Refusal;
using platform::RefusalReason;
using platform::StepResult;

constexpr int kRounds = 3;
constexpr std::uint32_t kFirstTime = 0x60000000;  // 2021-01-14, Unix time
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// A member: "folder/name", or "folder/sub/" for a folder entry.
struct Entry {
  std::string path;
  std::string data;
  std::uint32_t time = kFirstTime;
};

std::vector<std::string> Split(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t slash; (slash = path.find('/', start)) != std::string::npos; start = slash + 1)
    parts.push_back(path.substr(start, slash - start));
  if (start < path.size()) parts.push_back(path.substr(start));
  return parts;
}

bool IsFolder(const Entry& entry) { return entry.path.back() == '/'; }

// The stored member of an entry, with its time.
Bytes Raw(const Entry& entry) {
  std::vector<std::string> parts = Split(entry.path);
  lha::test::RawMember member;
  if (IsFolder(entry)) {
    member.method = "-lhd-";
  } else {
    member = lha::test::storedMember(parts.back(), entry.data);
    parts.pop_back();
  }
  lha::test::setFolder(member, parts);
  Bytes bytes = lha::test::rawLevel2(member);
  lha::storeLe32(bytes.data() + 15, entry.time);  // the level-2 time field
  lha::test::fixHeaderCrc(bytes);
  return bytes;
}

// The archive of the entries; the member `damaged` has its last data byte
// changed (its CRC no longer matches); `cut` bytes are cut off its end.
Bytes Archive(const std::vector<Entry>& entries, std::size_t damaged = kNone, std::size_t cut = 0) {
  std::vector<Bytes> members;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    members.push_back(Raw(entries[i]));
    if (i == damaged) members.back().back() ^= 0x01;
  }
  Bytes archive = lha::test::rawArchive(members);
  archive.resize(archive.size() - cut);
  return archive;
}

// Bytes of their own for a file: its path over and over, `size` of them.
std::string Contents(const std::string& path, std::size_t size) {
  std::string data;
  while (data.size() < size) data += path + ";";
  data.resize(size);
  return data;
}

// `folders` folders (every third one a sub-folder, every second one with a
// folder entry of its own) of `files` files each, folder by folder, each file
// with bytes (some none) and a time of its own: "d0/f000.txt", "d2/sub/f003.txt".
std::vector<Entry> Many(int folders, int files) {
  std::vector<Entry> entries;
  std::uint32_t time = kFirstTime;
  for (int f = 0; f < folders; ++f) {
    const std::string folder = "d" + std::to_string(f) + (f % 3 == 2 ? "/sub/" : "/");
    if (f % 2 == 1) entries.push_back({folder, "", time += 2});
    for (int i = 0; i < files; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "f%03d.txt", i);
      const std::size_t size = i % 11 == 0 ? 0 : (i * 7919 + f * 131) % 20000;
      entries.push_back({folder + name, Contents(folder + name, size), time += 2});
    }
  }
  return entries;
}

std::size_t IndexOf(const std::vector<Entry>& entries, const std::string& path) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].path == path) return i;
  }
  ADD_FAILURE() << "no member " << path;
  return 0;
}

void InsertAfter(std::vector<Entry>& entries, const std::string& path, std::vector<Entry> added) {
  entries.insert(entries.begin() + IndexOf(entries, path) + 1, added.begin(), added.end());
}

std::string Digest(const std::string& data) {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (unsigned char c : data) hash = (hash ^ c) * 1099511628211ull;
  return std::to_string(data.size()) + ":" + std::to_string(hash);
}

// A file as the listings show it: "path=size:hash@time".
std::string FileLine(const std::string& path, const std::string& data, std::uint64_t ticks) {
  return path + "=" + Digest(data) + "@" + std::to_string(ticks);
}

// The tree the entries make: every folder (with a final "/") and file, the
// later of two members of one path the one that stays; plus `also`.
std::string TreeOf(const std::vector<Entry>& entries, const std::set<std::string>& also = {}) {
  std::set<std::string> folders;
  std::map<std::string, std::string> files;
  for (const Entry& entry : entries) {
    for (std::size_t slash = entry.path.find('/'); slash != std::string::npos; slash = entry.path.find('/', slash + 1))
      folders.insert(entry.path.substr(0, slash + 1));
    if (!IsFolder(entry)) files[entry.path] = FileLine(entry.path, entry.data, lha::unixTimeToFileTime(entry.time));
  }
  std::set<std::string> lines(also);
  lines.insert(folders.begin(), folders.end());
  for (const auto& [path, line] : files) lines.insert(line);
  std::string joined;
  for (const std::string& line : lines) joined += line + "\n";
  return joined;
}

// What the folder holds, as TreeOf() lists it.
std::string TreeUnder(const std::string& folder) {
  std::set<std::string> lines;
  test::WalkTree(folder, [&](const std::string& name, const WIN32_FIND_DATAA& data) {
    if (name.back() == '/') {
      lines.insert(name);
      return;
    }
    const std::uint64_t ticks =
        static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32 | data.ftLastWriteTime.dwLowDateTime;
    lines.insert(FileLine(name, test::ReadWholeFile(folder + "\\" + name).value_or("(unreadable)"), ticks));
  });
  std::string joined;
  for (const std::string& line : lines) joined += line + "\n";
  return joined;
}

// What this process holds in memory of its own (allocated and touched).
std::size_t PrivateBytes() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  return counters.PagefileUsage;
}

class ZeroSource final : public lha::Source {
 public:
  explicit ZeroSource(std::uint64_t size) : left_(size) {}
  std::size_t read(std::span<std::uint8_t> buffer) override {
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), left_));
    std::fill_n(buffer.begin(), count, 0);
    left_ -= count;
    return count;
  }

 private:
  std::uint64_t left_;
};

std::string Describe(const StepResult& result) {
  if (!result) return "expanded";
  return "refused " + std::to_string(static_cast<int>(result->reason)) + " " + result->subject;
}

class ExpandTreeTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SetCurrentDirectoryA(scratch_.Path().c_str())); }

  // A fresh Duverev holding what an earlier run left: left.txt, and the
  // files (a name ending in "/" a folder) of `left`, `read_only` made
  // read-only.  Returns left.txt's line of the listing.
  std::string Leave(const std::map<std::string, std::string>& left, const std::string& read_only = "") {
    test::RemoveTree(scratch_ / "Duverev");
    scratch_.Make("Duverev/left.txt", "left");
    for (const auto& [path, data] : left) scratch_.Make("Duverev/" + path, data);
    if (!read_only.empty()) SetFileAttributesA((scratch_ / ("Duverev\\" + read_only)).c_str(), FILE_ATTRIBUTE_READONLY);
    const std::string tree = TreeUnder(scratch_ / "Duverev");
    const std::size_t at = tree.find("left.txt=");
    return tree.substr(at, tree.find('\n', at) - at);
  }

  StepResult Expand(const Bytes& archive) {
    HANDLE h = CreateFileA("temp.lzh", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    DWORD put = 0;
    EXPECT_TRUE(WriteFile(h, archive.data(), static_cast<DWORD>(archive.size()), &put, nullptr));
    CloseHandle(h);
    LhaExpander expander;
    return expander.Extract("temp.lzh", "Duverev");
  }

  test::ScratchFolder scratch_{"deziza-expand-tree"};
};

TEST_F(ExpandTreeTest, ManyMembersMakeExactlyTheirTree) {
  std::vector<Entry> big = Many(4, 20);
  // Either side of how much of a member is held whole, and well past it.
  InsertAfter(big, "d1/f004.txt",
              {{"big/half.bin", Contents("big/half.bin", 512 << 10), kFirstTime + 1},
               {"big/half1.bin", Contents("big/half1.bin", (512 << 10) + 1), kFirstTime + 3}});
  InsertAfter(big, "d2/sub/f010.txt", {{"d2/sub/three.bin", Contents("three", (3 << 20) + 5), kFirstTime + 5}});
  InsertAfter(big, "d3/f019.txt", {{"d3/last.bin", Contents("last", 2 << 20), kFirstTime + 7}});
  std::vector<Entry> empty_folders = Many(3, 15);
  empty_folders.insert(empty_folders.begin() + 20, {{"none/", ""}, {"none/deeper/still/", ""}});

  struct Case {
    const char* what;
    std::vector<Entry> entries;
  } cases[] = {
      {"small files in folders and sub-folders", Many(10, 30)},
      {"big files among small ones", big},
      {"empty folder entries", empty_folders},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes archive = Archive(c.entries);
    for (int round = 0; round < kRounds; ++round) {
      SCOPED_TRACE(round);
      // An earlier run's file, longer and read-only, is replaced.
      const std::string left = Leave({{"d0/f001.txt", std::string(30000, 'o')}}, "d0\\f001.txt");
      ASSERT_EQ(Describe(Expand(archive)), "expanded");
      EXPECT_EQ(TreeUnder(scratch_ / "Duverev"), TreeOf(c.entries, {left}));
    }
  }
}

// The second member of a name opens the file the first one made, which may
// still be being written when the second one comes (the first is big enough
// to be written a while): the second's bytes and time stay, under the first
// one's spelling.
TEST_F(ExpandTreeTest, TheLaterOfTwoMembersOfOneNameStays) {
  struct Case {
    const char* what;
    std::string first, second;
  } cases[] = {
      {"the same spelling", "dup/same.txt", "dup/same.txt"},
      {"another case", "dup/Same.txt", "dup/SAME.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Entry> entries = Many(3, 20);
    const Entry first{c.first, Contents("first", 400 << 10), kFirstTime + 1};
    const Entry second{c.second, "second", kFirstTime + 3};
    InsertAfter(entries, "d1/f010.txt", {first, second, {"dup/after.txt", "after", kFirstTime + 5}});
    InsertAfter(entries, "d2/sub/f005.txt", {{c.second, "third", kFirstTime + 7}});
    std::vector<Entry> expected = entries;
    for (Entry& entry : expected) {
      if (entry.path == c.second) entry.path = c.first;
    }
    const Bytes archive = Archive(entries);
    for (int round = 0; round < kRounds; ++round) {
      SCOPED_TRACE(round);
      const std::string left = Leave({});
      ASSERT_EQ(Describe(Expand(archive)), "expanded");
      EXPECT_EQ(TreeUnder(scratch_ / "Duverev"), TreeOf(expected, {left}));
    }
  }
}

// Whatever the other writers are writing at the time, the member refused is
// the earliest in archive order that cannot be written or is damaged (at one
// member, that it cannot be written: its file is made before its bytes are
// checked), and what the expansion made is removed: Duverev holds what an
// earlier run left, no more.
TEST_F(ExpandTreeTest, TheEarliestMemberThatFailsRefusesAndNothingMadeStays) {
  const std::vector<Entry> many = Many(6, 30);
  auto with = [&many](const std::string& after, std::vector<Entry> added) {
    std::vector<Entry> entries = many;
    InsertAfter(entries, after, std::move(added));
    return entries;
  };
  const Entry huge{"big/huge.bin", Contents("huge", 3 << 20), kFirstTime + 1};
  const std::vector<Entry> with_huge = with("d2/sub/f020.txt", {huge});
  const std::vector<Entry> file_then_folder = with("d3/f010.txt", {{"d3/f010.txt/inner.txt", "inner"}});
  const std::vector<Entry> folder_then_file =
      with("d3/f009.txt", {{"d3/taken/", ""}, {"d3/f009a.txt", "a"}, {"d3/taken", "file"}});
  const std::map<std::string, std::string> folder_at_f010{{"d3/f010.txt/", ""}};
  const std::size_t f005 = IndexOf(many, "d2/sub/f005.txt"), f010 = IndexOf(many, "d3/f010.txt"),
                    f020 = IndexOf(many, "d4/f020.txt");
  const Refusal cannot_f010{RefusalReason::kCannotWrite, "d3/f010.txt"};
  const Refusal damaged_f020{RefusalReason::kDamagedMember, "d4/f020.txt"};

  struct Case {
    const char* what;
    std::vector<Entry> entries;
    std::map<std::string, std::string> left;  // besides left.txt
    std::size_t damaged = kNone, cut = 0;
    Refusal refusal;
  };
  // clang-format off
  const Case cases[] = {
      {"a folder where a file goes", many, folder_at_f010, kNone, 0, cannot_f010},
      {"a file where a later member needs a folder", file_then_folder, {}, kNone, 0,
       {RefusalReason::kCannotWrite, "d3/f010.txt/inner.txt"}},
      {"a folder entry where a later file goes", folder_then_file, {}, kNone, 0,
       {RefusalReason::kCannotWrite, "d3/taken"}},
      {"a damaged member", many, {}, f020, 0, damaged_f020},
      {"a damaged member after one that cannot be written", many, folder_at_f010, f020, 0, cannot_f010},
      {"a member that cannot be written after a damaged one", many, folder_at_f010, f005, 0,
       {RefusalReason::kDamagedMember, "d2/sub/f005.txt"}},
      {"a damaged member that cannot be written either", many, folder_at_f010, f010, 0, cannot_f010},
      {"an archive cut off in a member", many, {}, kNone, many.back().data.size() / 2 + 1,
       {RefusalReason::kDamagedMember, many.back().path}},
      {"a big member that cannot be written", with_huge, {{"big/huge.bin/", ""}}, kNone, 0,
       {RefusalReason::kCannotWrite, "big/huge.bin"}},
      {"a big damaged member", with_huge, {}, IndexOf(with_huge, "big/huge.bin"), 0,
       {RefusalReason::kDamagedMember, "big/huge.bin"}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes archive = Archive(c.entries, c.damaged, c.cut);
    for (int round = 0; round < kRounds; ++round) {
      SCOPED_TRACE(round);
      Leave(c.left);
      const std::string before = TreeUnder(scratch_ / "Duverev");
      EXPECT_EQ(Describe(Expand(archive)), Describe(c.refusal));
      EXPECT_EQ(TreeUnder(scratch_ / "Duverev"), before);
    }
  }
}

// A member of 48 MiB, then 32 MiB in small members after it (all of them
// zeros, which pack into a few KiB, and decode faster than they are written):
// the expander holds a few MiB, not the rest of the big member while it is
// written, nor the members that wait for a writer.
TEST_F(ExpandTreeTest, ABigMemberDoesNotMakeTheExpanderHoldWhatFollows) {
  std::vector<Entry> entries{{"big/zeros.bin", std::string(48 << 20, '\0'), kFirstTime}};
  for (int i = 0; i < 128; ++i)
    entries.push_back({"after/f" + std::to_string(i) + ".bin", std::string(256 << 10, '\0')});
  lha::VectorSink packed;
  {
    lha::ArchiveWriter writer(packed);
    for (const Entry& entry : entries) {
      const std::uint64_t size = entry.data.size();
      writer.addFile(
          Split(entry.path), entry.time, [size] { return std::make_unique<ZeroSource>(size); }, size);
    }
    writer.finish();
  }
  const std::string expected = TreeOf(entries, {Leave({})});
  entries.clear();
  entries.shrink_to_fit();

  const std::size_t before = PrivateBytes();
  std::atomic<std::size_t> most{before};
  std::atomic<bool> done{false};
  std::thread sampler([&] {
    while (!done) {
      most = std::max<std::size_t>(most, PrivateBytes());
      Sleep(1);
    }
  });
  const StepResult result = Expand(packed.bytes);
  done = true;
  sampler.join();
  ASSERT_EQ(Describe(result), "expanded");
  EXPECT_LT(most - before, std::size_t{24} << 20) << (most - before) / 1024 << " KiB more held during the expansion";
  EXPECT_EQ(TreeUnder(scratch_ / "Duverev"), expected);
}

// Fills a file at path until the disk has no more than `room` bytes free;
// the bytes it has free then.
std::uint64_t FillDisk(const std::string& path, std::uint64_t room) {
  HANDLE filler = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  EXPECT_NE(filler, INVALID_HANDLE_VALUE);
  const std::string block(16 << 10, 'f');
  ULARGE_INTEGER free_bytes{};
  while (GetDiskFreeSpaceExA(path.substr(0, 3).c_str(), &free_bytes, nullptr, nullptr) && free_bytes.QuadPart > room) {
    DWORD put = 0;
    if (!WriteFile(filler, block.data(), static_cast<DWORD>(block.size()), &put, nullptr)) break;
  }
  CloseHandle(filler);
  return free_bytes.QuadPart;
}

// Run by with_other_volume.sh, where E: is a small file system of its own,
// which this fills but for a little: the members then meet a full disk,
// several writers at once.  Where files fill it one after another, which one
// meets it first depends on the writers' pace (one of those that may have
// met it is refused); where the first to meet it cannot fit whatever the
// others do, and those after it fail too as they are written beside it, that
// first one is refused.  What the expansion made is removed again, and the
// disk has its room back.
TEST_F(ExpandTreeTest, AFullDiskRefusesTheEarliestMemberThatMetItAndNothingMadeStays) {
  ULARGE_INTEGER size{};
  if (!GetDiskFreeSpaceExA("E:\\", nullptr, &size, nullptr) || size.QuadPart > (256u << 20))
    GTEST_SKIP() << "E: is no small file system of its own (with_other_volume.sh makes one)";
  std::vector<Entry> one_after_another;
  for (int f = 0; f < 20; ++f) {
    for (int i = 0; i < 10; ++i) {
      const std::string path = "d" + std::to_string(f) + "/f" + std::to_string(i) + ".bin";
      one_after_another.push_back({path, Contents(path, 100 << 10)});
    }
  }
  std::vector<Entry> none_fits;
  for (int i = 0; i < 60; ++i) none_fits.push_back({"empty/f" + std::to_string(i) + ".txt", ""});
  for (int i = 0; i < 8; ++i) none_fits.push_back({"full/f" + std::to_string(i) + ".bin", Contents("full", 480 << 10)});
  for (int i = 0; i < 60; ++i) none_fits.push_back({"after/f" + std::to_string(i) + ".txt", "after"});

  struct Case {
    const char* what;
    std::vector<Entry> entries;
    std::uint64_t room;   // left free on the disk
    std::string refused;  // empty: any that may have met the full disk
  } cases[] = {
      {"files that fill it one after another", one_after_another, 6u << 20, ""},
      {"files that cannot fit, after empty ones", none_fits, 320u << 10, "full/f0.bin"},
  };
  const std::string work = "E:\\deziza-expand-full";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::RemoveTree(work);
    ASSERT_TRUE(CreateDirectoryA(work.c_str(), nullptr));
    const std::uint64_t room = FillDisk(work + "\\filler", c.room);
    // A file that fits whatever the others write beside it is not refused.
    std::set<std::string> may_meet_it;
    std::uint64_t written = 0;
    for (const Entry& entry : c.entries) {
      written += entry.data.size();
      if (written + (2u << 20) > room) may_meet_it.insert(entry.path);
    }
    const Bytes archive = Archive(c.entries);
    HANDLE h = CreateFileA("temp.lzh", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD put = 0;
    ASSERT_TRUE(WriteFile(h, archive.data(), static_cast<DWORD>(archive.size()), &put, nullptr));
    CloseHandle(h);
    for (int round = 0; round < kRounds; ++round) {
      SCOPED_TRACE(round);
      test::RemoveTree(work + "\\Duverev");
      ASSERT_TRUE(CreateDirectoryA((work + "\\Duverev").c_str(), nullptr));
      h = CreateFileA((work + "\\Duverev\\left.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
      CloseHandle(h);
      const std::string before = TreeUnder(work + "\\Duverev");
      ASSERT_TRUE(SetCurrentDirectoryA(work.c_str()));
      LhaExpander expander;
      const StepResult result = expander.Extract(scratch_ / "temp.lzh", "Duverev");
      ASSERT_TRUE(SetCurrentDirectoryA(scratch_.Path().c_str()));
      ASSERT_TRUE(result.has_value()) << "the archive fitted on the disk";
      EXPECT_EQ(result->reason, RefusalReason::kCannotWrite);
      if (c.refused.empty()) {
        EXPECT_EQ(may_meet_it.count(result->subject), 1u) << result->subject;
      } else {
        EXPECT_EQ(result->subject, c.refused);
      }
      EXPECT_EQ(TreeUnder(work + "\\Duverev"), before);
      ULARGE_INTEGER now{};
      ASSERT_TRUE(GetDiskFreeSpaceExA("E:\\", &now, nullptr, nullptr));
      EXPECT_GE(now.QuadPart + (64u << 10), room) << "room the expansion took stayed taken";
    }
  }
  test::RemoveTree(work);
}

}  // namespace
}  // namespace deziza::package
