// The reader places the files of a stretch of move lines on several threads:
// what it leaves and reports must be what the same lines leave and report
// one after another.  Each case runs its script twice on the same fixture:
// through RunCommandScript (the reader, with its queue), and line by line
// through the installer's handlers without one; the files, their contents
// and the panel's text must agree.  E: is on another volume for the run
// (with_other_volume.sh), so that the moves there are copies.  Texts are
// code page 932 (this file is compiled to that code page).
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/errors.hpp"
#include "platform/file.hpp"
#include "platform/process_values.hpp"
#include "platform/reporter.hpp"
#include "script/commands.hpp"
#include "script/line_model.hpp"
#include "script/script.hpp"
#include "script/tokens.hpp"
#include "test_support/operator_texts.hpp"
#include "test_support/windows_files.hpp"

namespace deziza::script {
namespace {

using test::ScratchFolder;

struct QueueCase {
  std::string name;
  std::vector<std::string> files;  // made below the scratch folder: "src/a.dll", "dest/" (content: the name)
  std::vector<std::string> lines;  // "<dest>", "<src>": the scratch folder's dest and src; "<e>": E:'s
  std::string held = {};           // a file held open without sharing for the run
};

std::vector<QueueCase> Cases() {
  std::vector<QueueCase> cases = {
      {.name = "the same file twice, spelt as Windows finds it",
       .files = {"src/a.dll", "src/b.dll", "src/c.dll", "src/sub/", "src/d.dll", "dest/"},
       .lines = {"dir <dest>", "move a.dll", "move A.DLL", "move ./b.dll", "move b.dll", "move sub/../c.dll",
                 "move c.dll", "move d.dll", "move d.dll.", "move b.dll"}},
      {.name = "a file replaced twice, and only if there",
       .files = {"src/a.ttf", "src/sub/a.ttf", "dest/sub/", "src/n.ttf"},
       .lines = {"dir <dest>", "move a.ttf", "move A.TTF -nmne", "move sub/a.ttf", "move n.ttf -nmne",
                 "move sub/a.ttf -nmne"}},
      {.name = "a folder after a file in it, a file in a moved folder",
       .files = {"src/sub/x.dll", "src/sub/y.dll", "src/two/z.dll", "dest/sub/"},
       .lines = {"dir <dest>", "move sub/x.dll", "move sub", "move two", "move two/z.dll", "move sub/y.dll"}},
      {.name = "names that may be short names go alone",
       .files = {"src/longfilename.dll", "src/a~1.dll", "src/b.dll", "dest/"},
       .lines = {"dir <dest>", "move longfilename.dll", "move a~1.dll", "move b.dll", "move A~1.DLL"}},
      {.name = "other lines see the moves before them done",
       .files = {"src/sub/x.dll", "src/sub/y.dll", "src/z.dll", "dest/"},
       .lines = {"dir <dest>", "cd sub", "move x.dll", "move y.dll", "cd ../", "rd sub", "del x.dll", "move z.dll",
                 "dir <dest>/more", "move z.dll"}},
      {.name = "a line that stops the run comes after the reports before it",
       .files = {"src/a.dll", "dest/"},
       .lines = {"dir <dest>", "move a.dll", "move missing.dll", "move b.dll", "move", "move a.dll"}},
      {.name = "names Windows reads otherwise, a file onto itself, one past MAX_PATH",
       .files = {"src/a.dll", "src/b.dll", "src/c.dll", "dest/"},
       .lines = {"dir <dest>", "move a.dll:s", "move nul", "move ../src/b.dll", "move c.dll..",
                 "move " + std::string(300, 'n') + ".dll", "dir <src>", "move a.dll", "move A.DLL", "move b.dll"}},
      {.name = "across volumes, in turn with the moves on one",
       .files = {"src/a.dll", "src/b.dll", "src/c.dll", "src/d.dll"},
       .lines = {"dir <e>/dest", "move a.dll", "move missing.dll", "move b.dll", "dir <dest>", "move c.dll",
                 "dir <e>/dest", "move d.dll", "move b.dll"}},
  };
  // Many files into few folders, with failures spread among them: a file
  // missing now and then, one held open at its destination, a sub-folder
  // missing at the destination.
  QueueCase many{.name = "many files, some failing",
                 .files = {"dest/0/", "dest/1/", "dest/2/"},
                 .lines = {},
                 .held = "dest/1/f77.dll"};
  many.lines.push_back("dir <dest>");
  for (int i = 0; i < 300; ++i) {
    const std::string file = std::to_string(i % 4) + "/f" + std::to_string(i) + ".dll";
    if (i % 13 != 5) many.files.push_back("src/" + file);
    many.lines.push_back("move " + file);
  }
  many.files.push_back("dest/1/f77.dll");
  cases.push_back(many);
  return cases;
}

std::string Replaced(std::string text, const std::string& marker, const std::string& by) {
  for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + by.size())) {
    text.replace(at, marker.size(), by);
  }
  return text;
}

struct RunResult {
  std::string listing, e_listing, reports;
  bool threw = false;
  bool all_refreshed = false;
};

// Runs the case through the reader (queued) or line by line (not).
RunResult RunCase(const QueueCase& c, bool queued) {
  ScratchFolder scratch("deziza-queue-test");
  // E: of the run (its contents are what the case made there).
  const std::string e_root = "E:\\deziza-queue-test";
  test::RemoveTree(e_root);
  CreateDirectoryA(e_root.c_str(), nullptr);
  for (const std::string& file : c.files) scratch.Make(file, file);
  std::string script;
  for (const std::string& line : c.lines) {
    script += Replaced(Replaced(Replaced(line, "<dest>", scratch.Path() + "/dest"), "<src>", scratch.Path() + "/src"),
                       "<e>", e_root) +
              "\r\n";
  }
  scratch.Make("src/commands", script);
  HANDLE held = INVALID_HANDLE_VALUE;
  if (!c.held.empty()) {
    held = CreateFileA((scratch / c.held).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(held, INVALID_HANDLE_VALUE);
  }
  EXPECT_TRUE(SetCurrentDirectoryA((scratch / "src").c_str()));

  RunResult result;
  platform::RecordingReporter reporter;
  CEudcLibrary eudc;
  std::string target;
  try {
    if (queued) {
      platform::StdioFile file;
      EXPECT_FALSE(RunCommandScript(reporter, eudc, target, file).has_value());
    } else {
      ScriptRun run{reporter, eudc, target};
      for (std::size_t at = 0; at < script.size();) {
        const std::size_t end = script.find("\r\n", at);
        platform::StringList tokens;
        SplitTokens(script.substr(at, end - at), " ", tokens);
        at = end + 2;
        const std::optional<Command> command = NameCommand(tokens);
        if (!command) continue;
        if (StopOf(tokens, command) != LineStop::kRuns) throw platform::InvalidArgumentError();
        kCommands[static_cast<std::size_t>(*command)](tokens, run);
      }
    }
  } catch (const platform::InvalidArgumentError&) {
    result.threw = true;
  }
  if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
  SetCurrentDirectoryA(scratch.Path().c_str());
  result.listing = scratch.Listing(true);
  result.reports = Replaced(Replaced(reporter.Text(), scratch.Path(), "<scratch>"), e_root, "<e>");
  result.all_refreshed = reporter.Refreshed() == reporter.Text();
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA((e_root + "\\dest\\*").c_str(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      result.e_listing += std::string(found.cFileName) + " ";
    } while (FindNextFileA(find, &found));
    FindClose(find);
  }
  test::RemoveTree(e_root);
  return result;
}

TEST(PlacementQueueTest, TheReaderLeavesAndReportsWhatLinesOneAfterAnotherDo) {
  platform::SetStartupValues(false, "test");
  for (const QueueCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    const RunResult alone = RunCase(c, false);
    const RunResult queued = RunCase(c, true);
    EXPECT_EQ(queued.listing, alone.listing);
    EXPECT_EQ(queued.e_listing, alone.e_listing);
    EXPECT_EQ(queued.reports, alone.reports);
    EXPECT_EQ(queued.threw, alone.threw);
    EXPECT_TRUE(queued.all_refreshed) << "every report is refreshed";
    // The cases are made to fail somewhere: the comparison is not of two
    // clean runs.
    EXPECT_NE(alone.reports.find(test::texts::kUpdateFailed), std::string::npos) << alone.reports;
  }
}

}  // namespace
}  // namespace deziza::script
