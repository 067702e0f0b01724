// deziza-pack plan against the installer: one package with a table of dir
// expressions, run on both platform classes under Wine; every target folder
// the plan names is the one the installer reports, every file lands where the
// plan says (or is deleted where it says so), every exec starts what it says,
// every del removes the file it names or is reported as failed.
// This file is compiled to code page 932.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "run_support.hpp"
#include "test_support/operator_texts.hpp"

namespace deziza::runtest {
namespace {

std::string Backslashed(std::string path) {
  for (auto& c : path) c = c == '/' ? '\\' : c;
  return path;
}

const char* kScript =
    "cd voriv32\r\n"
    "dir %voriv32/PLAN\r\nmove a.txt\r\ndel old.dll\r\ndel ../old.dll\r\n"
    "dir %VORIV32/PLAN/sub\r\nmove b.txt\r\n"
    "dir %fldlink/PLAN\r\nmove c.txt\r\n"
    "dir %font/ignored\r\nmove d.txt\r\n"
    "dir %voriv32/PLAN/表\r\nmove e.txt\r\n"
    "dir plan-rel\r\nmove f.txt\r\n"
    "dir %voriv32//PLAN -nmd\r\nmove g.txt -nmxp\r\n"
    "exec %voriv32/PLAN/missing.exe -w  x\r\n"
    "cd ../\r\n";

TEST(PlanAgreementTest, ThePlanIsWhatTheInstallerDoes) {
  SuiteFoldersGuard guard;
  const bool had_suite_folder = Exists("C:\\$$$");
  for (const bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy" : "modern");
    RemoveTree(kModernRoot);
    RemoveTree(kLegacyRoot);
    RunFolders f("deziza-plan-");
    f.WriteSource("commands", kScript);
    for (const char* file : {"a", "b", "c", "d", "e", "f", "g"})
      f.WriteSource(std::string("voriv32/") + file + ".txt", file);
    const std::string package = f.Pack("atl24240415.exe");
    // Files of an earlier release, for the del lines.
    const std::string root = legacy ? kLegacyRoot : kModernRoot;
    WriteBytes(root + "\\PLAN\\old.dll", "old");
    WriteBytes(root + "\\old.dll", "stays");
    const std::string plan =
        PackOutput(std::string("plan --json ") + (legacy ? "--legacy " : "") + "\"" + package + "\"", f.Root());
    ASSERT_NE(plan.find("\"completes\":true"), std::string::npos) << plan;

    drive::SetWineVersion("atl24240415.exe", legacy ? "winxp64" : "");
    auto installer = f.Launch(package);
    ASSERT_EQ(installer->Press(IDOK), drive::Pressed::kHandled);
    drive::SetWineVersion("atl24240415.exe", "");
    const std::string panel = installer->ControlText(kPanel);

    std::vector<std::string> reported;  // the closing report of every dir line
    const std::string& changed = test::texts::kFolderChanged;
    for (auto at = panel.find(changed); at != std::string::npos; at = panel.find(changed, at + 1)) {
      const auto start = at + changed.size();
      reported.push_back(panel.substr(start, panel.find("\r\n", start) - start));
    }
    std::vector<std::string> planned;
    std::size_t moves = 0;
    std::size_t dels = 0;
    std::size_t line_start = 0;
    while (line_start < plan.size()) {
      const auto end = plan.find('\n', line_start);
      const std::string line = plan.substr(line_start, end - line_start);
      line_start = end == std::string::npos ? plan.size() : end + 1;
      SCOPED_TRACE(line);
      const auto command = JsonStrings(line, "command");
      if (command.empty()) continue;
      if (command[0] == "dir") planned.push_back(JsonStrings(line, "folder").at(0));
      if (command[0] == "move") {
        ++moves;
        const auto file = JsonStrings(line, "file").at(0);
        const std::string name = file.substr(file.rfind('/') + 1);
        EXPECT_FALSE(Exists(f.Scratch() + "\\voriv32\\" + name)) << "the file stayed in the scratch folder";
        for (const auto& destination : JsonStrings(line, "destinations")) {
          // A relative target folder is relative to the folder the script stood in.
          const std::string path = destination.find(':') == std::string::npos
                                       ? f.Scratch() + "\\voriv32\\" + Backslashed(destination)
                                       : Backslashed(destination);
          EXPECT_EQ(ReadBytes(path), name.substr(0, 1)) << path;
        }
        if (JsonStrings(line, "action").at(0) == "delete") {
          EXPECT_EQ(name, "g.txt");
          EXPECT_TRUE(legacy) << "-nmxp deletes only on the legacy platform";
        }
      }
      if (command[0] == "del") {
        ++dels;
        const std::string action = JsonStrings(line, "action").at(0);
        for (const auto& path : JsonStrings(line, "paths")) EXPECT_FALSE(Exists(Backslashed(path))) << path;
        if (action == "fail") {
          const std::string name = JsonStrings(line, "file").at(0);
          EXPECT_NE(panel.find(test::texts::kDeleteFailed + name + "\r\n"), std::string::npos) << panel;
        } else {
          EXPECT_EQ(action, "remove");
        }
      }
      if (command[0] == "exec") {
        const std::string started = JsonStrings(line, "program").at(0) + JsonStrings(line, "arguments").at(0) + "\r\n";
        EXPECT_NE(panel.find(test::texts::kCommandFailed + started), std::string::npos) << panel;
      }
    }
    EXPECT_EQ(moves, 7u);
    EXPECT_EQ(dels, 2u);
    EXPECT_EQ(ReadBytes(root + "\\old.dll"), "stays") << "a del reached outside its target folder";
    EXPECT_EQ(planned, reported) << panel;
    EXPECT_EQ(planned.size(), 7u);
    EXPECT_TRUE(installer->Close());
  }
  RemoveTree(kModernRoot);
  RemoveTree(kLegacyRoot);
  if (!had_suite_folder) RemoveTree("C:\\$$$");
}

}  // namespace
}  // namespace deziza::runtest
