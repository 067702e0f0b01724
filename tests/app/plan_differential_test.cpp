// deziza-pack plan against the installer on random scripts: scripts of cd,
// dir, move and rd over a small tree (a fixed seed), each packed, planned
// with plan --json and installed through the real dialog, on both platform
// classes in turn.  Every prediction the plan states as certain holds:
// the moves it says fail are reported as failed and no others (a line it
// is not certain of may go either way), a file it says is placed is at its
// destination afterwards, a folder it says rd removes or leaves is gone or
// still there.
// This file is compiled to code page 932.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "run_support.hpp"
#include "test_support/operator_texts.hpp"

namespace deziza::runtest {
namespace {

constexpr std::uint32_t kSeed = 32;
constexpr int kScripts = 12;

// The package's files; each holds its own path.
const char* const kFiles[] = {"voriv32/a.txt", "voriv32/b.txt", "voriv32/sub/c.txt", "voriv32/sub/d.txt",
                              "other/e.txt"};

// clang-format off
const char* const kCdNames[] = {"voriv32", "sub", "voriv32/sub", "..", "../", "../../", "Duverev", "nowhere", "rel"};
const char* const kDirs[] = {"%voriv32/DIFF", "%voriv32/DIFF/x", "%voriv32/DIFF -nmd", "%voriv32/NEW -nmd", "rel",
                             "rel -nmd"};
const char* const kMoveNames[] = {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt", "sub/c.txt", "voriv32/a.txt",
                                  "voriv32/sub", "missing.txt", "rel/a.txt"};
const char* const kMoveFlags[] = {"", "", "", " -nmxp", " -nmne"};
const char* const kRdNames[] = {"sub", "voriv32", "other", "rel", "../voriv32", "voriv32/sub"};
// clang-format on

template <std::size_t N>
const char* Pick(std::mt19937& random, const char* const (&items)[N]) {
  return items[random() % N];
}

std::string RandomScript(std::mt19937& random) {
  std::string script;
  const int lines = 6 + static_cast<int>(random() % 7);
  for (int i = 0; i < lines; ++i) {
    const auto kind = random() % 20;
    if (kind < 6) {
      script += std::string("cd ") + Pick(random, kCdNames);
    } else if (kind < 10) {
      script += std::string("dir ") + Pick(random, kDirs);
    } else if (kind < 17) {
      script += std::string("move ") + Pick(random, kMoveNames) + Pick(random, kMoveFlags);
    } else {
      script += std::string("rd ") + Pick(random, kRdNames);
    }
    script += "\r\n";
  }
  return script;
}

std::string Backslashed(std::string path) {
  for (auto& c : path) c = c == '/' ? '\\' : c;
  return path;
}

std::string Folded(std::string path) {
  for (auto& c : path) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c == '\\' ? '/' : c;
  return path;
}

std::string LastPiece(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// One line of plan --json.
struct Planned {
  std::string command, file, action, folder, current, summary;
  std::vector<std::string> destinations;
  bool certain = true;
  bool reached = true;
};

std::string Value(const std::string& line, const std::string& key) {
  const auto values = JsonStrings(line, key);
  return values.empty() ? std::string() : values[0];
}

std::vector<Planned> ReadPlan(const std::string& plan) {
  std::vector<Planned> lines;
  std::size_t start = 0;
  while (start < plan.size()) {
    const auto end = plan.find('\n', start);
    const std::string line = plan.substr(start, end - start);
    start = end == std::string::npos ? plan.size() : end + 1;
    if (line.find("\"line\":0") != std::string::npos) continue;
    Planned p;
    p.command = Value(line, "command");
    p.file = Value(line, "file");
    p.action = Value(line, "action");
    p.folder = Value(line, "folder");
    p.current = Value(line, "current");
    p.summary = Value(line, "summary");
    p.destinations = JsonStrings(line, "destinations");
    p.certain = line.find("\"certain\":false") == std::string::npos;
    p.reached = line.find("\"reached\":false") == std::string::npos;
    lines.push_back(std::move(p));
  }
  return lines;
}

// A plan path on this case's machine: "%TEMP%/..." in its temporary folder,
// a relative one below the folder given; empty for one outside them.
std::string OnMachine(const RunFolders& f, const std::string& path, const std::string& relative_to = {}) {
  const std::string temp = "%TEMP%";
  if (path.compare(0, temp.size(), temp) == 0) return Backslashed(f.Tmp() + path.substr(temp.size() + 1));
  if (path.find(':') != std::string::npos) return Backslashed(path);
  if (relative_to.empty()) return {};
  const std::string base = OnMachine(f, relative_to);
  return base.empty() ? std::string() : base + "\\" + Backslashed(path);
}

// The failure reports of moves in the panel, by the file as written.
std::map<std::string, int> FailedMoves(const std::string& panel) {
  std::map<std::string, int> failed;
  const std::string mark = test::texts::kUpdateFailed;
  for (auto at = panel.find(mark); at != std::string::npos; at = panel.find(mark, at + 1)) {
    const auto start = at + mark.size();
    ++failed[panel.substr(start, panel.find("\r\n", start) - start)];
  }
  return failed;
}

TEST(PlanDifferentialTest, RandomScriptsAgreeOnEveryCertainPrediction) {
  SuiteFoldersGuard guard;
  const bool had_suite_folder = Exists("C:\\$$$");
  std::mt19937 random(kSeed);
  int certain_checked = 0;
  for (int n = 0; n < kScripts; ++n) {
    const bool legacy = n % 2 == 1;
    const std::string script = RandomScript(random);
    SCOPED_TRACE(std::string(legacy ? "legacy" : "modern") + " script " + std::to_string(n) + ":\n" + script);
    RemoveTree(kModernRoot);
    RemoveTree(kLegacyRoot);
    RunFolders f("deziza-diff-");
    f.WriteSource("commands", script);
    for (const char* file : kFiles) f.WriteSource(file, file);
    const std::string package = f.Pack("atl24240415.exe");
    const std::string json =
        PackOutput(std::string("plan --json ") + (legacy ? "--legacy " : "") + "\"" + package + "\"", f.Root());
    SCOPED_TRACE(json);
    const std::vector<Planned> plan = ReadPlan(json);
    ASSERT_FALSE(plan.empty());

    drive::SetWineVersion("atl24240415.exe", legacy ? "winxp64" : "");
    auto installer = f.Launch(package);
    ASSERT_EQ(installer->Press(IDOK), drive::Pressed::kHandled);
    drive::SetWineVersion("atl24240415.exe", "");
    const std::string panel = installer->ControlText(kPanel);
    SCOPED_TRACE(panel);
    EXPECT_NE(panel.find("処理が完了しました"), std::string::npos);

    // Failure reports: every certain "fail", at most one more for each move
    // the plan is not certain of.
    std::map<std::string, int> certain_fails, uncertain;
    for (const Planned& p : plan) {
      if (p.command != "move" || !p.reached) continue;
      const std::string name = p.file.substr(p.current.size() + 1);
      if (!p.certain) {
        ++uncertain[name];
      } else if (p.action == "fail") {
        ++certain_fails[name];
      } else {
        certain_fails[name] += 0;
      }
    }
    const std::map<std::string, int> reported = FailedMoves(panel);
    for (const auto& [name, count] : certain_fails) {
      SCOPED_TRACE("move " + name);
      const auto it = reported.find(name);
      const int got = it == reported.end() ? 0 : it->second;
      EXPECT_GE(got, count);
      EXPECT_LE(got, count + uncertain[name]);
      ++certain_checked;
    }

    // What certain lines leave on the disk, where no later line touches it.
    for (std::size_t i = 0; i < plan.size(); ++i) {
      const Planned& p = plan[i];
      if (!p.certain || !p.reached) continue;
      // A later line that may move, replace, make or remove the same thing.
      bool touched_later = false;
      for (std::size_t j = i + 1; j < plan.size(); ++j) {
        const Planned& later = plan[j];
        if (p.command == "move" && later.command == "move") {
          for (const auto& d : later.destinations)
            for (const auto& mine : p.destinations) touched_later = touched_later || Folded(d) == Folded(mine);
          touched_later = touched_later || LastPiece(Folded(later.file)) == LastPiece(Folded(p.file));
        }
        if (p.command == "rd") {
          touched_later = touched_later || later.command == "dir" ||
                          (later.command == "rd" && LastPiece(Folded(later.folder)) == LastPiece(Folded(p.folder))) ||
                          (later.command == "move" && LastPiece(Folded(later.file)) == LastPiece(Folded(p.folder)));
        }
      }
      if (touched_later) continue;
      if (p.command == "move" && (p.action == "place" || p.action == "replace")) {
        const std::string destination = OnMachine(f, p.destinations.at(0), p.current);
        if (destination.empty()) continue;
        SCOPED_TRACE("placed at " + destination);
        EXPECT_TRUE(Exists(destination));
        const std::string scratch = "%TEMP%/Duverev/";
        if (p.file.compare(0, scratch.size(), scratch) == 0) {
          const std::string from = p.file.substr(scratch.size());
          for (const char* file : kFiles) {
            if (Folded(from) == Folded(file)) {
              EXPECT_EQ(ReadBytes(destination), file);
            }
          }
        }
        ++certain_checked;
      }
      if (p.command == "rd") {
        const std::string folder = OnMachine(f, p.folder, p.current);
        if (folder.empty()) continue;
        SCOPED_TRACE("rd " + folder + ": " + p.summary);
        // Only "leaves" keeps a folder; "removes" and "does nothing" (no
        // such folder) find none afterwards.
        EXPECT_EQ(IsFolder(folder), p.summary.rfind("leaves ", 0) == 0);
        ++certain_checked;
      }
    }
    EXPECT_TRUE(installer->Close());
  }
  EXPECT_GT(certain_checked, kScripts) << "too few certain predictions to compare";
  RemoveTree(kModernRoot);
  RemoveTree(kLegacyRoot);
  if (!had_suite_folder) RemoveTree("C:\\$$$");
}

}  // namespace
}  // namespace deziza::runtest
