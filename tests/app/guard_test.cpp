// The running-software guard: top-level windows of the seven suite classes,
// made by this test process, block a run; the first class in the table's
// order is the one named.  This file is compiled to code page 932.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "run_support.hpp"
#include "test_support/operator_texts.hpp"

namespace deziza::runtest {
namespace {

const std::string kOsLine = "OS:Windows Vista, 7 or Later\r\n";

using Program = test::texts::SuiteProgramText;
const auto& kPrograms = test::texts::kSuitePrograms;

// Windows of a class, owned by this test: destroyed with the object.
class SuiteWindow {
 public:
  SuiteWindow(const char* window_class, bool visible, HWND parent = nullptr) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = window_class;
    RegisterClassA(&wc);  // fails harmlessly when already registered
    const DWORD style = (parent ? WS_CHILD : WS_OVERLAPPEDWINDOW) | (visible ? WS_VISIBLE : 0);
    hwnd_ = CreateWindowExA(0, window_class, "any title", style, 0, 0, 100, 50, parent, nullptr,
                            GetModuleHandleA(nullptr), nullptr);
    if (!hwnd_) throw drive::DriveError(std::string("cannot create a window of ") + window_class);
  }
  SuiteWindow(const SuiteWindow&) = delete;
  SuiteWindow& operator=(const SuiteWindow&) = delete;
  ~SuiteWindow() { DestroyWindow(hwnd_); }
  HWND Handle() const { return hwnd_; }

 private:
  HWND hwnd_;
};

TEST(GuardTest, AnOpenSuiteProgramStopsTheRunUntilItCloses) {
  SuiteFoldersGuard suite_folders;
  RunFolders f("deziza-guard-");
  f.WriteSource("commands", "");
  auto installer = f.Launch(f.Pack("atl24240415.exe"));
  std::string panel = kOsLine;

  struct Case {
    std::string name;
    std::vector<const char*> classes;
    bool visible;
    const Program* named;
  };
  std::vector<Case> cases;
  for (const Program& program : kPrograms) {
    cases.push_back({std::string(program.window_class) + ", hidden", {program.window_class}, false, &program});
  }
  cases.push_back({"visible", {"TfrmBoardScr"}, true, &kPrograms[5]});
  cases.push_back({"two at once: the table's order decides", {"TfrmBoardScr", "TfrmZaziMenu"}, false, &kPrograms[0]});
  cases.push_back({"two at once, made the other way round", {"TConsolerForm", "TSpoolerForm"}, true, &kPrograms[3]});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::unique_ptr<SuiteWindow>> windows;
    for (const char* window_class : c.classes)
      windows.push_back(std::make_unique<SuiteWindow>(window_class, c.visible));
    ASSERT_EQ(installer->Press(IDOK), drive::Pressed::kHandled);
    panel += c.named->text;
    EXPECT_EQ(installer->ControlText(kPanel), panel);
    EXPECT_TRUE(IsWindowEnabled(installer->Control(IDOK)));
    EXPECT_FALSE(Exists(f.Tmp() + "temp.lzh")) << "the run went past the guard";
  }

  // A child window of a suite class is no program of the suite: with only
  // that left, the same dialog installs.
  SuiteWindow parent("DezizaTestParent", true);
  SuiteWindow child("TfrmZaziMenu", true, parent.Handle());
  ASSERT_EQ(installer->Press(IDOK), drive::Pressed::kHandled);
  EXPECT_EQ(installer->ControlText(kPanel), panel + CompletedTail());
  EXPECT_FALSE(IsWindowEnabled(installer->Control(IDOK)));
}

}  // namespace
}  // namespace deziza::runtest
