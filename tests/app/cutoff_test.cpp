// A run cut off, then run again.  A typical package (files for the program
// root, files for an optional part on E:, a program it starts and waits
// for, a library image) is started and pressed, and the installer process is
// killed at a point of its run: a point is a file operation seen from
// outside (temp.lzh grown to a size, a member expanded, a file placed, a
// copy across volumes half-way, the started program waiting, the history
// line written, the scratch folder gone) or a time after the press.  Then
// the same package is started afresh from the same folder and pressed again.
// That run must complete: the completion texts and no error, every file
// placed with the package's bytes, one history line of its own, and nothing
// of either run left in the temporary folder or beside the destinations.
// At the moment of the kill, a destination holds its old file or the new
// one, whole.
//
// Run by tests/support/with_other_volume.sh, which puts E: on another file
// system, so that the moves to E: copy across volumes.  This file is
// compiled to code page 932.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "run_support.hpp"
#include "test_support/dll_image.hpp"

namespace deziza::runtest {
namespace {

const std::string kLog = std::string(kModernRoot) + "\\Voriv32Update.log";
const std::string kLay = std::string(kModernRoot) + "\\LAY";
const std::string kTools = std::string(kModernRoot) + "\\tools";
const std::string kHtml = "E:\\Ziviruze\\html";

std::string Random(std::size_t size, unsigned seed) {
  std::string data(size, '\0');
  unsigned x = seed * 2654435761u + 1;
  for (char& c : data) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  return data;
}

std::uint64_t Size(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Every file and folder below path, relative, "\"-separated, folders with a final "\".
void List(const std::string& path, const std::string& prefix, std::vector<std::string>& names) {
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA((path + "\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const std::string name = data.cFileName;
    if (name == "." || name == "..") continue;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      names.push_back(prefix + name + "\\");
      List(path + "\\" + name, prefix + name + "\\", names);
    } else {
      names.push_back(prefix + name);
    }
  } while (FindNextFileA(find, &data));
  FindClose(find);
}

std::string Listing(const std::string& path) {
  std::vector<std::string> names;
  List(path, "", names);
  std::sort(names.begin(), names.end());
  std::string joined;
  for (const auto& name : names) joined += (joined.empty() ? "" : " ") + name;
  return joined;
}

// The processes of one run: the installer and every program it starts.
// The installer is put in a job before the press, so a program it starts
// belongs to the job from its creation on, even one started in the instant
// the installer is killed; a look at the process list could miss it.
class RunProcesses {
 public:
  explicit RunProcesses(HANDLE installer) : job_(CreateJobObjectA(nullptr, nullptr)) {
    assigned_ = job_ != nullptr && AssignProcessToJobObject(job_, installer);
  }
  RunProcesses(const RunProcesses&) = delete;
  RunProcesses& operator=(const RunProcesses&) = delete;
  // Whatever still runs when the test leaves a point is ended, so that no
  // program of a run outlives the test.
  ~RunProcesses() {
    if (job_ == nullptr) return;
    TerminateJobObject(job_, 1);
    CloseHandle(job_);
  }

  bool Assigned() const { return assigned_; }
  DWORD Active() const {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info{};
    if (!QueryInformationJobObject(job_, JobObjectBasicAccountingInformation, &info, sizeof info, nullptr)) return 0;
    return info.ActiveProcesses;
  }
  // Waits until every process of the run has ended.  The program a cut-off
  // run started goes on after the installer is killed; the operator waits
  // for it before pressing again.  A loaded machine may take a while to
  // start it and to let it see its release file.
  bool WaitForAll(DWORD wait_ms = 60000) const {
    const DWORD begun = GetTickCount();
    while (Active() != 0) {
      if (GetTickCount() - begun >= wait_ms) return false;
      Sleep(20);
    }
    return true;
  }
  // Ends every process of the run, as the operator would from the task manager.
  bool EndAll() const { return TerminateJobObject(job_, 1) && WaitForAll(); }

 private:
  HANDLE job_;
  bool assigned_ = false;
};

// A file the package places: where, the package's bytes, and the bytes
// there before the run (empty: no file).
struct Placed {
  std::string path, bytes, old;
};

// A point of the run at which the installer is killed: reached() is asked
// over and over from the press on; the kill follows delay_ms after it says
// yes.  With hold_exec the started program waits until after the kill.
struct Point {
  std::string name;
  std::function<bool(const RunFolders& f, std::uint64_t log_before)> reached;
  DWORD delay_ms = 0;
  bool hold_exec = false;
};

// Where the run stood when it was killed, read from what it left.
std::string Phase(const RunFolders& f, std::uint64_t log_before) {
  const bool archive = Exists(f.Tmp() + "temp.lzh"), scratch = Exists(f.Scratch());
  if (Size(kLog) > log_before) return scratch ? "clean-up" : "after the clean-up";
  if (archive) return scratch ? "expansion" : "carving";
  return scratch ? "script" : "before carving";
}

class CutOffTest : public ::testing::Test {
 protected:
  void SetUp() override {
    drive::MakeFolders(kModernRoot);
    other_volume_ = OtherVolume();
    package_ = std::make_unique<RunFolders>("deziza-cutoff-package-");
    probe_ = package_->Root() + "\\probe";
    drive::MakeFolders(probe_);
    started_ = probe_ + "\\started";
    release_ = probe_ + "\\release";
    ASSERT_EQ(package_->Root().find(' '), std::string::npos) << "script tokens cannot hold spaces";

    std::string script = "cd voriv32\r\ndir %voriv32/LAY\r\n";
    auto add = [&](const std::string& member, const std::string& destination, std::string bytes, std::string old) {
      package_->WriteSource(member, bytes);
      placed_.push_back({destination, std::move(bytes), std::move(old)});
    };
    for (int i = 0; i < 8; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "f%02d.bin", i);
      add(std::string("voriv32/") + name, kLay + "\\" + name, Random(256 << 10, i), i == 0 ? "old layout" : "");
      script += std::string("move ") + name + "\r\n";
    }
    add("voriv32/標準.ffl", kLay + "\\標準.ffl", "layout\r\n", "");
    script += "move 標準.ffl\r\ncd ../\r\ncd ziviruze\r\ndir %ziviruze/html\r\n";
    add("ziviruze/index.html", kHtml + "\\index.html", Random(8 << 20, 100), Random(3 << 20, 101));
    add("ziviruze/style.css", kHtml + "\\style.css", Random(16 << 10, 102), "old style");
    script += "move index.html\r\nmove style.css\r\ncd ../\r\ncd tools\r\ndir %voriv32/tools\r\n";
    add("tools/probe.exe", kTools + "\\probe.exe", ReadBytes(DEZIZA_RUN_PROBE), "");
    script += "move probe.exe\r\ncd ../\r\nexec %voriv32/tools/probe.exe -w wait " + started_ + " " + release_ +
              "\r\nrd voriv32\r\nrd ziviruze\r\nrd tools\r\n";
    package_->WriteSource("commands", script);
    const std::string library = package_->Root() + "\\library.bin";
    WriteBytes(library, deziza::test::DllImage(Random(512 << 10, 103)));
    package_exe_ = package_->Pack("atl24240415.exe", library, package_->Root());
    archive_size_ = Size(package_exe_) - Size(DEZIZA_EXE) - Size(library) - 19;
  }
  void TearDown() override {
    ResetMachine();
    RemoveTree("E:\\Ziviruze");
  }

  // Whether E: is another volume than C:, asked of the system.
  static bool OtherVolume() {
    char temp[MAX_PATH + 1] = {};
    GetTempPathA(sizeof temp, temp);
    const std::string here = std::string(temp) + "deziza-cutoff-probe", there = "E:\\deziza-cutoff-probe";
    WriteBytes(here, "p");
    const bool moved = MoveFileExA(here.c_str(), there.c_str(), 0);
    const bool other = !moved && GetLastError() == ERROR_NOT_SAME_DEVICE;
    DeleteFileA(here.c_str());
    DeleteFileA(there.c_str());
    return other;
  }

  // The machine as every point starts from: the suite's program root, the
  // optional part's folder on E:, and the old files.
  void ResetMachine() {
    RemoveTree(kLay);
    RemoveTree(kTools);
    RemoveTree(kHtml);
    drive::MakeFolders(kHtml);
    for (const Placed& p : placed_) {
      if (!p.old.empty()) WriteBytes(p.path, p.old);
    }
    DeleteFileA(started_.c_str());
    DeleteFileA(release_.c_str());
  }

  // Each destination holds its old file whole, or the package's.
  void ExpectWholeFiles(const std::string& when) {
    for (const Placed& p : placed_) {
      const std::string now = Exists(p.path) ? ReadBytes(p.path) : std::string("(none)");
      const std::string old = p.old.empty() ? std::string("(none)") : p.old;
      EXPECT_TRUE(now == old || now == p.bytes)
          << when << ": " << p.path << " holds " << now.size() << " bytes, neither the old file (" << old.size()
          << ") nor the new one (" << p.bytes.size() << ")";
    }
  }

  // One point: start, press, kill where the point says, start again, press.
  void CutAndRunAgain(const Point& point) {
    SCOPED_TRACE(point.name);
    ResetMachine();
    RunFolders f("deziza-cutoff-");
    const std::string exe = drive::CopyPackage(package_exe_, f.Start(), "atl24240415.exe");
    if (!point.hold_exec) WriteBytes(release_, "");
    const std::uint64_t log_before = Size(kLog);
    {
      auto installer = f.Launch(exe);
      RunProcesses run(installer->ProcessHandle());
      ASSERT_TRUE(run.Assigned()) << "the installer could not be put in a job: " << GetLastError();
      pressed_at_ = GetTickCount();
      installer->Press(IDOK, 0);
      bool reached = false;
      for (unsigned n = 1; !reached; ++n) {
        reached = point.reached(f, log_before);
        if (!reached && n % 16 == 0 && installer->WaitForPress(0) != drive::Pressed::kBusy) break;
        ASSERT_LT(GetTickCount() - pressed_at_, 120000u) << "the point was never reached";
        if (!reached) Sleep(1);
      }
      if (reached && point.delay_ms) Sleep(point.delay_ms);
      TerminateProcess(installer->ProcessHandle(), 1);
      ASSERT_EQ(WaitForSingleObject(installer->ProcessHandle(), 30000), WAIT_OBJECT_0);
      const std::string phase = reached ? Phase(f, log_before) : "after the run (the point was not reached)";
      const std::uint64_t ms = GetTickCount() - pressed_at_;
      cut_ms_ = static_cast<DWORD>(ms);
      std::printf("[ cut off  ] %-55s %5llu ms after the press, in %s\n", point.name.c_str(),
                  static_cast<unsigned long long>(ms), phase.c_str());
      std::fflush(stdout);
      phases_[phase]++;
      ExpectWholeFiles("at the kill");
      // The program the run started outlives it; the operator waits for it.
      // A program whose start was under way when the installer was killed
      // may never run (the call that starts it was cut short with the
      // installer): the operator sees it hang and ends it from the task manager.
      WriteBytes(release_, "");
      if (!run.WaitForAll(15000) && !Exists(started_)) {
        std::printf("[ cut off  ] the program the run was starting never ran; ended as the operator would\n");
        ASSERT_TRUE(run.EndAll());
        never_ran_++;
      }
      ASSERT_TRUE(run.WaitForAll()) << run.Active() << " processes of the cut-off run still run a minute on";
    }

    const std::string log_between = ReadBytes(kLog);
    EXPECT_LE(log_between.size() - std::min<std::size_t>(log_between.size(), log_before), 40u)
        << "the cut-off run wrote more than its one line";
    auto installer = f.Launch(exe);
    RunProcesses run(installer->ProcessHandle());
    ASSERT_TRUE(run.Assigned()) << "the installer could not be put in a job: " << GetLastError();
    ASSERT_EQ(installer->Press(IDOK, 120000), drive::Pressed::kHandled);
    const std::string panel = installer->ControlText(kPanel);
    EXPECT_EQ(panel.find("【エラー】"), std::string::npos) << panel;
    const std::string tail = CompletedTail();
    EXPECT_TRUE(panel.size() >= tail.size() && panel.compare(panel.size() - tail.size(), tail.size(), tail) == 0)
        << panel;
    for (const Placed& p : placed_) EXPECT_TRUE(ReadBytes(p.path) == p.bytes) << p.path << " is not the package's";
    const std::string log_after = ReadBytes(kLog);
    ASSERT_EQ(log_after.compare(0, log_between.size(), log_between), 0) << "earlier lines changed";
    const std::regex line("\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d atl24240415\\.exe\\r\\n");
    EXPECT_TRUE(std::regex_match(log_after.substr(log_between.size()), line))
        << "not one history line: \"" << log_after.substr(log_between.size()) << "\"";
    EXPECT_EQ(Listing(f.Tmp()), "") << "left in the temporary folder";
    // The library copy of a run that was cut off stays in the start folder:
    // a later run finds a file there, and leaves it as the operator's own.
    const std::string start = Listing(f.Start());
    EXPECT_TRUE(start == "atl24240415.exe" || start == "UNLHA32.DLL atl24240415.exe") << start;
    if (start != "atl24240415.exe") library_left_++;
    EXPECT_EQ(Listing(kHtml), "index.html style.css") << "left beside the destinations on E:";
    EXPECT_TRUE(installer->Close());
    EXPECT_TRUE(run.WaitForAll()) << run.Active() << " processes of the run still run after it closed";
  }

  bool other_volume_ = false;
  std::unique_ptr<RunFolders> package_;
  std::string probe_, started_, release_, package_exe_;
  std::uint64_t archive_size_ = 0;
  std::vector<Placed> placed_;
  DWORD pressed_at_ = 0;
  DWORD cut_ms_ = 0;  // from the press to the kill, of the last point
  std::map<std::string, int> phases_;
  int library_left_ = 0;
  int never_ran_ = 0;  // points where the program being started was ended unrun
};

TEST_F(CutOffTest, ARunCutOffAnywhereCompletesWhenRunAgain) {
  if (!other_volume_) {
    std::printf("E: is on C:'s file system (no tmpfs was mounted): the moves to E: do not copy\n");
  }
  // A run that is not cut off gives the times of the time points.
  const Point whole{"not cut off (the run completes)", [](const RunFolders&, std::uint64_t) { return false; }};
  CutAndRunAgain(whole);
  const DWORD run_ms = cut_ms_;

  using F = const RunFolders&;
  using L = std::uint64_t;
  const std::uint64_t archive = archive_size_;
  const std::string started = started_;
  std::vector<Point> points = {
      {"carving: temp.lzh begun", [](F f, L) { return Size(f.Tmp() + "temp.lzh") > 0; }},
      {"carving: a third of temp.lzh", [archive](F f, L) { return Size(f.Tmp() + "temp.lzh") >= archive / 3; }},
      {"carving: two thirds of temp.lzh", [archive](F f, L) { return Size(f.Tmp() + "temp.lzh") >= archive / 3 * 2; }},
      {"carving: the library copy begun", [](F f, L) { return Exists(f.Start() + "\\UNLHA32.DLL"); }},
      {"expansion: commands", [](F f, L) { return Exists(f.Scratch() + "\\commands"); }},
      {"expansion: voriv32\\f02.bin", [](F f, L) { return Exists(f.Scratch() + "\\voriv32\\f02.bin"); }},
      {"expansion: voriv32\\f06.bin", [](F f, L) { return Exists(f.Scratch() + "\\voriv32\\f06.bin"); }},
      {"expansion: ziviruze\\index.html begun", [](F f, L) { return Exists(f.Scratch() + "\\ziviruze\\index.html"); }},
      {"expansion: half of ziviruze\\index.html",
       [](F f, L) { return Size(f.Scratch() + "\\ziviruze\\index.html") >= (4 << 20); }},
      {"script: temp.lzh deleted", [](F f, L) { return Exists(f.Scratch()) && !Exists(f.Tmp() + "temp.lzh"); }},
      {"move: LAY\\f01.bin placed", [](F, L) { return Exists(kLay + "\\f01.bin"); }},
      {"move: LAY\\f05.bin placed", [](F, L) { return Exists(kLay + "\\f05.bin"); }},
      {"move: LAY\\標準.ffl placed", [](F, L) { return Exists(kLay + "\\標準.ffl"); }},
      {"move across volumes: index.html.partial begun", [](F, L) { return Exists(kHtml + "\\index.html.partial"); }},
      {"move across volumes: half of index.html.partial",
       [](F, L) { return Size(kHtml + "\\index.html.partial") >= (4 << 20); }},
      // The first change seen of the old file (3 MiB): whole, or part of the new one.
      {"move across volumes: index.html changed",
       [](F, L) { return Exists(kHtml + "\\index.html") && Size(kHtml + "\\index.html") != (3 << 20); }},
      {"move across volumes: index.html replaced", [](F, L) { return Size(kHtml + "\\index.html") == (8 << 20); }},
      {"move across volumes: style.css replaced", [](F, L) { return Size(kHtml + "\\style.css") == (16 << 10); }},
      {"move: tools\\probe.exe placed", [](F, L) { return Exists(kTools + "\\probe.exe"); }},
      {"exec: the started program waits", [started](F, L) { return Exists(started); }, 0, true},
      {"exec: the started program waits, 300 ms on", [started](F, L) { return Exists(started); }, 300, true},
      {"clean-up: the history line written", [](F, L log_before) { return Size(kLog) > log_before; }},
      {"clean-up: commands deleted",
       [](F f, L log_before) { return Size(kLog) > log_before && !Exists(f.Scratch() + "\\commands"); }},
      {"clean-up: the scratch folder removed",
       [](F f, L log_before) { return Size(kLog) > log_before && !Exists(f.Scratch()); }},
  };
  // Time points, spread over the length of a whole run.
  for (int k = 1; k <= 6; ++k) {
    const DWORD at = run_ms * k / 7;
    points.push_back(
        {std::to_string(at) + " ms after the press", [this, at](F, L) { return GetTickCount() - pressed_at_ >= at; }});
  }
  for (const Point& point : points) {
    CutAndRunAgain(point);
    if (HasFatalFailure()) return;
  }
  std::printf("[ cut off  ] %zu points (a whole run took %lu ms):", points.size(), static_cast<unsigned long>(run_ms));
  for (const auto& [phase, count] : phases_) std::printf(" %s %d;", phase.c_str(), count);
  std::printf(" the library copy left in the start folder after %d; a program never ran after %d\n", library_left_,
              never_ran_);
}

}  // namespace
}  // namespace deziza::runtest
