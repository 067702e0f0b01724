// The script deziza-pack diff writes: the script check finds nothing in it,
// and the plan, on both platform classes, moves exactly the source folder's
// files, each from its folder to its place under the install roots, and
// ends in the scratch folder with every folder removed.
// This file is compiled to code page 932.
#include "tools/diff_script.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tools/error.hpp"
#include "tools/host_text.hpp"
#include "tools/plan.hpp"
#include "tools/script_check.hpp"

namespace deziza::tools {
namespace {

using Components = std::vector<std::string>;

std::string Field(const PlanLine& line, const std::string& key) {
  for (const auto& [k, v] : line.fields)
    if (k == key) return v;
  return "<none>";
}

std::string Joined(const Components& parts, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += (i ? "/" : "") + parts[i];
  return out;
}

// The folders an expression stands for on a machine of the platform class.
std::vector<std::string> Resolved(const std::string& expression, bool legacy) {
  const auto replaced = [&](const std::string& variable, const std::string& folder) {
    return folder + expression.substr(variable.size());
  };
  if (expression.rfind("%voriv32", 0) == 0)
    return {replaced("%voriv32", legacy ? "C:/Program Files/$$$" : "C:/Voriv32/pgm")};
  if (expression.rfind("%fldlink", 0) == 0)
    return {replaced("%fldlink", legacy ? "C:/$$$/fldlink" : "C:/voriv32/fldlink")};
  if (expression.rfind("%ziviruze", 0) == 0)
    return {replaced("%ziviruze", "E:/Ziviruze"), replaced("%ziviruze", "D:/Ziviruze")};
  if (expression == "%font") return {"C:/$$$/font"};
  return {expression};
}

std::string JsonStrings(const std::vector<std::string>& cp932) {
  std::string out = "[";
  for (std::size_t i = 0; i < cp932.size(); ++i) out += (i ? ",\"" : "\"") + Cp932ToDisplay(cp932[i], true) + "\"";
  return out + "]";
}

struct Tree {
  const char* name;
  std::vector<Components> files;
  std::vector<Components> new_folders;
  InstallRoots roots;
};

std::vector<Tree> Trees() {
  InstallRoots mapped;
  mapped.top_folders = {{"ZIVIRUZE", "%ziviruze"}, {"sys", "C:/$$$/sys"}, {"font", "%font"}, {"link", "%fldlink/in"}};
  InstallRoots fixed;
  fixed.root = "C:/";
  return {
      {"one file at the root", {{"a.exe"}}, {}, {}},
      {"one deep file", {{"a", "b", "c", "d.txt"}}, {}, {}},
      {"names with 0x5C trail bytes",
       {{"表", "ソフト.csv"}, {"表", "能", "十.txt"}, {"表示.exe"}, {"LAY", "標準.ffl"}},
       {{"表", "空き"}},
       {}},
      {"siblings, cousins and the root",
       {{"x.dll"}, {"a", "1"}, {"a", "b", "2"}, {"a", "c", "3"}, {"a", "c", "d", "4"}, {"e", "5"}, {"e", "6"}},
       {{"new"}, {"a", "new"}},
       {}},
      {"top folders sent elsewhere",
       {{"Ziviruze", "html", "index.html"},
        {"Ziviruze", "top.txt"},
        {"sys", "r.dat"},
        {"font", "zazi.ttf"},
        {"link", "x", "y.txt"},
        {"pgm.exe"}},
       {{"sys", "empty"}},
       mapped},
      {"a drive's root", {{"a.txt"}, {"b", "c.txt"}}, {}, fixed},
  };
}

TEST(DiffScriptTest, PassesTheCheckAndPlacesExactlyTheFilesOnBothPlatformClasses) {
  for (const auto& tree : Trees()) {
    SCOPED_TRACE(tree.name);
    const std::string script = WriteUpdateScript(tree.files, tree.new_folders, tree.roots);
    SCOPED_TRACE(Cp932ToDisplay(script));
    std::vector<ScriptTreeEntry> entries{{"commands", false}};
    for (const auto& file : tree.files) entries.push_back({Joined(file, file.size()), false});
    for (const auto& diagnostic : CheckScript(script, entries)) ADD_FAILURE() << FormatDiagnostic(diagnostic);

    for (const bool legacy : {false, true}) {
      SCOPED_TRACE(legacy ? "legacy" : "modern");
      std::map<std::string, std::string> expected;  // "file" field -> "destinations" field
      for (const auto& file : tree.files) {
        const Components folder(file.begin(), file.end() - 1);
        std::vector<std::string> destinations;
        for (const auto& target : Resolved(TargetFolder(folder, tree.roots), legacy))
          destinations.push_back(target + "/" + file.back());  // as the installer joins them
        const std::string source = "%TEMP%/Duverev/" + Joined(file, file.size());
        expected["\"" + Cp932ToDisplay(source, true) + "\""] = JsonStrings(destinations);
      }
      std::map<std::string, std::string> planned;
      const auto plan = PlanScript(script, entries, legacy, true);
      for (const auto& line : plan) {
        if (line.command == "move") {
          EXPECT_EQ(Field(line, "action"), "\"place\"") << line.summary;
          EXPECT_TRUE(planned.emplace(Field(line, "file"), Field(line, "destinations")).second) << line.summary;
        }
        if (line.command == "dir") {
          EXPECT_EQ(Field(line, "create"), "true");
        }
      }
      EXPECT_EQ(planned, expected);
      ASSERT_FALSE(plan.empty());
      EXPECT_EQ(Field(plan.back(), "completes"), "true");
      EXPECT_EQ(Field(plan.back(), "current"), "\"%TEMP%/Duverev\"") << plan.back().summary;
    }
  }
}

// The shortest script: one dir per folder that receives files (or is to be
// made), one cd into each such folder below the root and one back, one move
// per file, one rd per folder.
TEST(DiffScriptTest, OneLinePerStepAndNoMore) {
  const std::vector<Components> files = {
      {"x.dll"}, {"a", "1"}, {"a", "b", "c", "2"}, {"a", "b", "c", "3"}, {"d", "表", "4"}};
  const std::string script = WriteUpdateScript(files, {{"new"}}, {});
  EXPECT_EQ(script,
            "dir %voriv32/new\r\n"
            "dir %voriv32\r\n"
            "move x.dll\r\n"
            "cd a\r\n"
            "dir %voriv32/a\r\n"
            "move 1\r\n"
            "cd b/c\r\n"
            "dir %voriv32/a/b/c\r\n"
            "move 2\r\n"
            "move 3\r\n"
            "cd ../../../d/表\r\n"
            "dir %voriv32/d/表\r\n"
            "move 4\r\n"
            "cd ../../\r\n"
            "rd d/表\r\n"
            "rd d\r\n"
            "rd a/b/c\r\n"
            "rd a/b\r\n"
            "rd a\r\n");
}

TEST(DiffScriptTest, InstallRoots) {
  struct Case {
    const char* given;
    const char* normalized;
    bool accepted;
  };
  // clang-format off
  const Case cases[] = {
      {"%voriv32", "%voriv32", true},
      {"%VORIV32/LAY/", "%VORIV32/LAY", true},
      {"%ziviruze", "%ziviruze", true},
      {"%font", "%font", true},
      {"%font/sub", "%font/sub", false},       // %font takes no sub-folders
      {"%mast", "%mast", true},
      {"C:\\$$$\\sys\\", "C:/$$$/sys", true},
      {"C:\\表\\能", "C:/表/能", true},          // 0x5C trail bytes are no separators
      {"C:", "C:/", true},
      {"c://x", "c:/x", true},
      {"relative/x", "relative/x", false},
      {"/x", "/x", false},                     // no drive: the current one
      {"%other", "%other", false},
      {"C:/a b", "C:/a b", false},              // a space ends a script word
      {"", "", false},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    const std::string normalized = NormalizedExpression(c.given);
    EXPECT_EQ(normalized, c.normalized);
    EXPECT_EQ(!InstallRootProblem(normalized), c.accepted) << InstallRootProblem(normalized).value_or("");
  }
  InstallRoots roots;
  roots.top_folders = {{"fonts", "%font"}, {"Sys", "C:/$$$/sys"}};
  EXPECT_EQ(TargetFolder({"FONTS"}, roots), "%font");
  EXPECT_EQ(TargetFolder({"sys", "表"}, roots), "C:/$$$/sys/表");
  EXPECT_EQ(TargetFolder({}, roots), "%voriv32");
  EXPECT_THROW(TargetFolder({"fonts", "sub"}, roots), ToolError);  // the installer would use C:/$$$/font alone
}

}  // namespace
}  // namespace deziza::tools
