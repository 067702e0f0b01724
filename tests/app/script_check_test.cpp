// The installer agrees with the script check: every script of the check's
// table, packed and run by the real installer.  A script the check finds no
// error in runs to the completion texts; a line the check says stops the run
// is where the installer's message box comes; a move the check says fails is
// reported as failed, and so is a del the check says it refuses.
// This file is compiled to code page 932.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/string_list.hpp"
#include "platform/text_lines.hpp"
#include "run_support.hpp"
#include "script/tokens.hpp"
#include "script_check_cases.hpp"
#include "test_support/operator_texts.hpp"

namespace deziza::runtest {
namespace {

const std::string kOsLine = "OS:Windows Vista, 7 or Later\r\n";
using test::texts::kFolderChanged;

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The dir lines before line `end` (1-based; 0 for all): each makes one
// closing report.
std::size_t DirLines(std::string_view script, std::size_t end) {
  const auto lines = platform::SplitTextLines(script);
  std::size_t count = 0;
  for (std::size_t i = 0; i < lines.size() && (end == 0 || i + 1 < end); ++i) {
    platform::StringList tokens;
    script::SplitTokens(lines[i], " ", tokens);
    count += tokens.GetSize() >= 2 && script::IsKeyword(tokens.GetAt(0), "dir") && !tokens.GetAt(1).empty();
  }
  return count;
}

TEST(ScriptCheckAgreementTest, TheInstallerDoesWhatTheCheckSays) {
  SuiteFoldersGuard guard;
  drive::MakeFolders(kModernRoot);
  const std::string target = std::string(kModernRoot) + "\\CHECK";
  for (const auto& c : scriptcheck::kCases) {
    SCOPED_TRACE(std::string(c.name));
    RemoveTree(target);
    RunFolders f("deziza-check-");
    f.WriteSource("commands", c.script);
    for (const auto& file : scriptcheck::kTree) f.WriteSource(std::string(file.path), file.bytes);
    auto installer = f.Launch(f.Pack("atl24240415.exe"));

    std::size_t stop_line = 0;
    bool errors = false;
    for (const auto& d : c.diagnostics) {
      errors = errors || d.severity != scriptcheck::kWarning;
      if (d.severity == scriptcheck::kStops && stop_line == 0) stop_line = d.line;
    }
    if (stop_line) {
      ASSERT_EQ(installer->Press(IDOK), drive::Pressed::kMessageBox);
      const drive::MessageBoxInfo box = installer->WaitForMessageBox();
      EXPECT_EQ(box.text, "引数が正しくありません。");
      ASSERT_EQ(installer->DismissMessageBox(box), drive::Pressed::kHandled);
      const std::string panel = installer->ControlText(kPanel);
      EXPECT_EQ(Count(panel, kFolderChanged), DirLines(c.script, stop_line)) << panel;
      EXPECT_EQ(panel.find("処理が完了しました"), std::string::npos) << panel;
      EXPECT_TRUE(Exists(f.Scratch() + "\\commands"));
    } else {
      ASSERT_EQ(installer->Press(IDOK), drive::Pressed::kHandled);
      const std::string panel = installer->ControlText(kPanel);
      EXPECT_EQ(panel.substr(0, kOsLine.size()), kOsLine);
      const std::string tail = CompletedTail();
      EXPECT_TRUE(panel.size() >= tail.size() && panel.compare(panel.size() - tail.size(), tail.size(), tail) == 0)
          << panel;
      EXPECT_EQ(Count(panel, kFolderChanged), DirLines(c.script, 0)) << panel;
      if (!c.failed_move.empty()) {
        EXPECT_NE(panel.find(test::texts::kUpdateFailed + std::string(c.failed_move) + "\r\n"), std::string::npos)
            << panel;
      }
      if (!errors && c.failed_move.empty()) {
        EXPECT_EQ(panel.find("【エラー】更新失敗"), std::string::npos) << panel;
      }
      if (!c.failed_delete.empty()) {
        EXPECT_NE(panel.find(test::texts::kDeleteFailed + std::string(c.failed_delete) + "\r\n"), std::string::npos)
            << panel;
      }
      if (!errors) {
        EXPECT_EQ(panel.find(test::texts::kDeleteFailed), std::string::npos) << panel;
      }
    }
    EXPECT_TRUE(installer->Close());
  }
  RemoveTree(target);
}

}  // namespace
}  // namespace deziza::runtest
