// The exec command starting a probe program of ours (exec_probe.exe), which
// writes down its command line, window-show request, PATH and current folder.
// The probe waits for an event of the test before it writes, so the test can
// tell whether exec waited for it.  Expected texts are code page 932 bytes
// (this file is compiled to code page 932).
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/process_values.hpp"
#include "platform/reporter.hpp"
#include "script/commands.hpp"
#include "script/tokens.hpp"
#include "test_support/operator_texts.hpp"
#include "test_support/windows_files.hpp"

namespace deziza::script {
namespace {

using platform::StringList;

const std::string kModernRoot = "C:/Voriv32/pgm";
const std::string kLegacyRoot = "C:/Program Files/$$$";

std::string Started(const std::string& what) { return test::texts::kCommandStarted + what + "\r\n"; }
std::string Failed(const std::string& what) { return test::texts::kCommandFailed + what + "\r\n"; }

// A panel that runs a check at every refresh.
class WatchedReporter final : public platform::Reporter {
 public:
  using Reporter::Append;
  void Append(const char* text, std::size_t length) override { text_.append(text, length); }
  void Refresh() override {
    ++refresh_count_;
    refreshed_ = text_;
    if (on_refresh) on_refresh();
  }
  void Show() override { shown_ += text_; }
  std::function<void()> on_refresh;
  std::string text_;
  std::string refreshed_;
  std::string shown_;  // the text at each Show(), one after the other
  int refresh_count_ = 0;
};

// What the probe wrote down.
struct ProbeRecord {
  std::string command_line;
  unsigned long flags = 0;
  unsigned show = 0;
  std::string path;
  std::string current_folder;
};

using test::Exists;
using test::RemoveTree;

std::optional<ProbeRecord> ReadRecord(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  ProbeRecord record;
  std::string flags_line;
  std::getline(in, record.command_line);
  std::getline(in, flags_line);
  std::getline(in, record.path);
  std::getline(in, record.current_folder);
  std::istringstream(flags_line) >> record.flags >> record.show;
  return record;
}

// Signals an event after a minute unless stopped first (a thread of its own;
// std::thread is not available in a unit compiled to code page 932).
class Watchdog {
 public:
  explicit Watchdog(HANDLE event) : event_(event), stop_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
    thread_ = CreateThread(nullptr, 0, &Watchdog::Main, this, 0, nullptr);
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;
  ~Watchdog() { Stop(); }
  // Ends the watch; true when the watchdog had to signal.
  bool Stop() {
    if (thread_ != nullptr) {
      SetEvent(stop_);
      WaitForSingleObject(thread_, INFINITE);
      CloseHandle(thread_);
      CloseHandle(stop_);
      thread_ = nullptr;
    }
    return fired_;
  }

 private:
  static DWORD WINAPI Main(void* self) {
    auto* watchdog = static_cast<Watchdog*>(self);
    if (WaitForSingleObject(watchdog->stop_, 60000) == WAIT_TIMEOUT) {
      watchdog->fired_ = true;
      SetEvent(watchdog->event_);
    }
    return 0;
  }

  HANDLE event_;
  HANDLE stop_;
  HANDLE thread_ = nullptr;
  bool fired_ = false;
};

struct ExecCase {
  std::string name = {};
  std::string line = {};
  bool legacy = false;
  std::string report = {};        // the panel text
  bool launched = true;           // the probe ran
  bool waited = false;            // exec returned only after the probe ended
  std::string command_line = {};  // as the probe saw it
  bool hidden = false;
};

class ExecTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char temp[MAX_PATH + 1];
    ASSERT_GT(GetTempPathA(sizeof temp, temp), 0u);
    scratch_ = std::string(temp) + "deziza-exec-test-" + std::to_string(GetCurrentProcessId());
    ASSERT_TRUE(CreateDirectoryA(scratch_.c_str(), nullptr));
    char current[MAX_PATH + 1];
    GetCurrentDirectoryA(sizeof current, current);
    previous_current_ = current;
    ASSERT_TRUE(SetCurrentDirectoryA(scratch_.c_str()));
    output_ = scratch_ + "\\probe.out";

    // The probe under the names the cases start it by.
    ASSERT_TRUE(CopyFileA(DEZIZA_EXEC_PROBE, "probe.exe", FALSE));
    ASSERT_TRUE(CreateDirectoryA("%VORIV32", nullptr));
    ASSERT_TRUE(CopyFileA(DEZIZA_EXEC_PROBE, "%VORIV32/probe.exe", FALSE));
    ASSERT_TRUE(CopyFileA(DEZIZA_EXEC_PROBE, "-w", FALSE));
    for (const std::string& root : {kModernRoot, kLegacyRoot}) {
      for (const std::string& folder : {root.substr(0, root.find('/', 3)), root}) {
        if (Exists(folder)) continue;
        ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr)) << folder;
        made_.push_back(folder);
      }
      placed_.push_back(root + "/probe.exe");
      ASSERT_TRUE(CopyFileA(DEZIZA_EXEC_PROBE, placed_.back().c_str(), FALSE)) << root;
    }

    // What the installer's environment holds: PATH is the program root.
    char path[32768];
    DWORD n = GetEnvironmentVariableA("PATH", path, sizeof path);
    saved_path_ = n < sizeof path ? std::string(path, n) : std::string();
    SetEnvironmentVariableA("PATH", kModernRoot.c_str());
    SetEnvironmentVariableA("DEZIZA_PROBE_OUT", output_.c_str());
  }

  void TearDown() override {
    SetEnvironmentVariableA("PATH", saved_path_.c_str());
    SetEnvironmentVariableA("DEZIZA_PROBE_OUT", nullptr);
    SetEnvironmentVariableA("DEZIZA_PROBE_EVENT", nullptr);
    platform::SetStartupValues(false, "");
    SetCurrentDirectoryA(previous_current_.c_str());
    for (const std::string& file : placed_) DeleteFileA(file.c_str());
    for (auto folder = made_.rbegin(); folder != made_.rend(); ++folder) RemoveDirectoryA(folder->c_str());
    RemoveTree(scratch_);
  }

  // Waits (a bounded while) for the probe's record after the probe was let
  // go.  The record may exist a moment before it can be opened: the probe's
  // rename holds it open for deletion.
  std::optional<ProbeRecord> AwaitRecord() {
    std::optional<ProbeRecord> record;
    for (int i = 0; i < 600 && !(record = ReadRecord(output_)); ++i) Sleep(50);
    return record;
  }

  void Run(const ExecCase& c) {
    SCOPED_TRACE(c.name + ": " + c.line);
    DeleteFileA(output_.c_str());
    platform::SetStartupValues(c.legacy, "");
    const std::string event_name = "deziza-exec-test-" + std::to_string(GetCurrentProcessId());
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, event_name.c_str());
    ASSERT_NE(release, nullptr);
    SetEnvironmentVariableA("DEZIZA_PROBE_EVENT", event_name.c_str());

    WatchedReporter reporter;
    bool checked_at_report = false;
    reporter.on_refresh = [&] {
      // The report is in the panel while the probe still runs: it is
      // blocked on the event until now.
      checked_at_report = true;
      EXPECT_EQ(reporter.refreshed_, c.report);
      EXPECT_FALSE(Exists(output_)) << "the probe ended before the report";
      // Exec may be about to wait for the probe: let it end.
      if (c.waited) SetEvent(release);
    };
    CEudcLibrary eudc("nosuch-eudc.dll");
    std::string target;
    ScriptRun run{reporter, eudc, target};
    StringList tokens;
    SplitTokens(c.line, " ", tokens);
    // Should exec wait before it reports, nothing would let the probe end:
    // a watchdog does, after a generous while, and the case fails.
    Watchdog watchdog(release);
    Exec(tokens, run);
    EXPECT_FALSE(watchdog.Stop()) << "exec waited for the probe before it reported";

    EXPECT_TRUE(checked_at_report);
    EXPECT_EQ(reporter.text_, c.report);
    EXPECT_EQ(reporter.refresh_count_, 1);
    // A wait may be long: the dialog is told to show the report first.
    EXPECT_EQ(reporter.shown_, c.waited ? c.report : "");
    if (c.waited) {
      EXPECT_TRUE(Exists(output_)) << "exec returned before the probe ended";
    } else {
      EXPECT_FALSE(Exists(output_));
    }
    SetEvent(release);
    if (c.launched) {
      std::optional<ProbeRecord> record = AwaitRecord();
      ASSERT_TRUE(record.has_value()) << "the probe wrote nothing";
      EXPECT_EQ(record->command_line, c.command_line);
      EXPECT_EQ(record->flags & STARTF_USESHOWWINDOW, c.hidden ? STARTF_USESHOWWINDOW : 0u);
      if (c.hidden) {
        EXPECT_EQ(record->show, static_cast<unsigned>(SW_HIDE));
      }
      EXPECT_EQ(record->path, kModernRoot);
      EXPECT_EQ(record->current_folder, scratch_);
    }
    CloseHandle(release);
  }

  std::string scratch_;
  std::string previous_current_;
  std::string output_;
  std::string saved_path_;
  std::vector<std::string> made_;  // folders the test made, shallowest first
  std::vector<std::string> placed_;
};

TEST_F(ExecTest, Lines) {
  const ExecCase cases[] = {
      // The program root replaces %voriv32, by platform class.
      {.name = "modern root",
       .line = "exec %voriv32/probe.exe a",
       .report = Started(kModernRoot + "/probe.exe a"),
       .command_line = " a"},
      {.name = "legacy root",
       .line = "exec %voriv32/probe.exe a",
       .legacy = true,
       .report = Started(kLegacyRoot + "/probe.exe a"),
       .command_line = " a"},
      // Case-sensitive: in capitals it is a folder of the current folder.
      // Given an empty command line, the system makes one of the quoted
      // program name.
      {.name = "variable in capitals",
       .line = "exec %VORIV32/probe.exe",
       .report = Started("%VORIV32/probe.exe"),
       .command_line = "\"%VORIV32/probe.exe\""},
      {.name = "every occurrence",
       .line = "exec %voriv32%voriv32.exe",
       .report = Failed(kModernRoot + kModernRoot + ".exe"),
       .launched = false},
      // Flags are whole tokens in any case and are passed on.
      {.name = "wait",
       .line = "exec probe.exe a -w b",
       .report = Started("probe.exe a -w b"),
       .waited = true,
       .command_line = " a -w b"},
      {.name = "hidden",
       .line = "exec probe.exe -h",
       .report = Started("probe.exe -h"),
       .command_line = " -h",
       .hidden = true},
      {.name = "both flags in capitals",
       .line = "exec probe.exe -H x -W",
       .report = Started("probe.exe -H x -W"),
       .waited = true,
       .command_line = " -H x -W",
       .hidden = true},
      {.name = "-w as token 2", .line = "exec -w x", .report = Started("-w x"), .command_line = " x"},
      {.name = "-wait is an argument",
       .line = "exec probe.exe -wait -hide",
       .report = Started("probe.exe -wait -hide"),
       .command_line = " -wait -hide"},
      // The line's spacing is kept, empty tokens too.
      {.name = "spacing", .line = "exec probe.exe  a  ", .report = Started("probe.exe  a "), .command_line = "  a "},
      // Failures: nothing started, nothing waited for.
      {.name = "exec alone", .line = "exec", .report = Failed(""), .launched = false},
      {.name = "empty program", .line = "exec  probe.exe", .report = Failed(" probe.exe"), .launched = false},
      {.name = "missing program",
       .line = "exec nothere.exe -w a",
       .report = Failed("nothere.exe -w a"),
       .launched = false},
  };
  for (const ExecCase& c : cases) Run(c);
}

}  // namespace
}  // namespace deziza::script
