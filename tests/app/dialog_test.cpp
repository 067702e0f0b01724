// The running dialog: window, controls, tab order, layout, and which keys and
// buttons close it.  This file is compiled to code page 932.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "driver.hpp"
#include "test_support/operator_texts.hpp"

namespace drive = deziza::drive;

namespace {

std::string ClassOf(HWND hwnd) {
  char name[64] = {};
  GetClassNameA(hwnd, name, sizeof name);
  return name;
}

// Pixels of a rectangle given as x, y, width, height in dialog units, for a
// dialog in the installer's font, by the system (position and size are
// converted each by itself, as the dialog manager does).
INT_PTR CALLBACK IgnoreMessages(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

RECT DialogUnitsToPixels(int x, int y, int cx, int cy) {
  RECT rect = {x, y, cx, cy};
  struct alignas(4) {
    DLGTEMPLATE header;
    WORD menu, window_class, title, point_size;
    wchar_t face[16];
  } templ = {};
  templ.header.style = WS_POPUP | DS_SETFONT;
  templ.point_size = 9;
  wcscpy(templ.face, L"MS UI Gothic");
  HWND probe = CreateDialogIndirectParamW(
      GetModuleHandleW(nullptr), &templ.header, nullptr, IgnoreMessages, 0);
  EXPECT_NE(probe, nullptr);
  MapDialogRect(probe, &rect);
  DestroyWindow(probe);
  return {rect.left, rect.top, rect.left + rect.right, rect.top + rect.bottom};
}

RECT RectInDialog(HWND dialog, HWND control) {
  RECT rect;
  GetWindowRect(control, &rect);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

::testing::AssertionResult SameRect(const RECT& actual, const RECT& expected) {
  if (EqualRect(&actual, &expected)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "(" << actual.left << "," << actual.top << ")-(" << actual.right << ","
         << actual.bottom << ") instead of (" << expected.left << "," << expected.top << ")-("
         << expected.right << "," << expected.bottom << ")";
}

class InstallerDialogTest : public ::testing::Test {
 protected:
  // One copy for all starts: the file of a program that has just ended is
  // not overwritten.
  static void SetUpTestSuite() {
    folder_ = drive::MakeScratchFolder("deziza-dialog-");
    exe_ = drive::CopyPackage(DEZIZA_EXE, folder_, "atl24240415.exe");
  }
  std::unique_ptr<drive::Installer> Start() {
    auto installer = std::make_unique<drive::Installer>(exe_, folder_);
    installer->WaitForDialog();
    return installer;
  }
  static std::string folder_;
  static std::string exe_;
};
std::string InstallerDialogTest::folder_;
std::string InstallerDialogTest::exe_;

struct ControlCase {
  int id;
  const char* window_class;
  DWORD style;
  const char* text;
  RECT units;  // x, y, width, height
};

TEST_F(InstallerDialogTest, WindowAndControlsAreAsLaidOut) {
  auto installer = Start();
  HWND dialog = installer->Dialog();

  EXPECT_EQ(ClassOf(dialog), "#32770");
  char caption[64] = {};
  GetWindowTextA(dialog, caption, sizeof caption);
  EXPECT_STREQ(caption, "Voriv32 Update Installer");
  const auto style = static_cast<DWORD>(GetWindowLongPtrA(dialog, GWL_STYLE));
  for (DWORD bit : {DWORD{WS_POPUP}, DWORD{WS_VISIBLE}, DWORD{WS_CAPTION}, DWORD{DS_MODALFRAME}}) {
    EXPECT_EQ(style & bit, bit) << std::hex << bit;
  }
  EXPECT_EQ(style & (WS_SYSMENU | WS_CHILD | WS_THICKFRAME), 0u) << "no close box, fixed size";
  EXPECT_NE(GetWindowLongPtrA(dialog, GWL_EXSTYLE) & WS_EX_APPWINDOW, 0);
  RECT client;
  GetClientRect(dialog, &client);
  EXPECT_TRUE(SameRect(client, DialogUnitsToPixels(0, 0, 205, 143)));
  RECT window;
  GetWindowRect(dialog, &window);
  EXPECT_EQ(window.left, 0);
  EXPECT_EQ(window.top, 0);

  const ControlCase controls[] = {
      {IDOK, "Button", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, "インストール",
       {45, 122, 50, 14}},
      {IDCANCEL, "Button", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, "終　了",
       {106, 122, 50, 14}},
      {1002, "Static", WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT, nullptr, {7, 7, 191, 8}},
      {1001, "Edit",
       WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL | ES_MULTILINE |
           ES_AUTOHSCROLL | ES_READONLY,
       nullptr, {7, 19, 191, 97}},
  };
  // Template order is the order of the child windows.
  HWND child = GetWindow(dialog, GW_CHILD);
  for (const auto& c : controls) {
    SCOPED_TRACE(c.id);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(GetDlgCtrlID(child), c.id);
    EXPECT_EQ(ClassOf(child), c.window_class);
    // An edit control trades WS_BORDER for a sunken client edge when created.
    auto style = static_cast<DWORD>(GetWindowLongPtrA(child, GWL_STYLE));
    if (GetWindowLongPtrA(child, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) style |= WS_BORDER;
    EXPECT_EQ(style, c.style) << std::hex << style;
    if (c.text) {
      EXPECT_EQ(installer->ControlText(c.id), c.text);
    }
    EXPECT_TRUE(SameRect(RectInDialog(dialog, child),
                         DialogUnitsToPixels(c.units.left, c.units.top, c.units.right,
                                             c.units.bottom)));
    child = GetWindow(child, GW_HWNDNEXT);
  }
  EXPECT_EQ(child, nullptr) << "more than four controls";

  // The install button is the default and has the focus; Tab goes on to the
  // exit button, the progress panel and back.
  EXPECT_EQ(SendMessageA(dialog, DM_GETDEFID, 0, 0), MAKELRESULT(IDOK, DC_HASDEFID));
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &info));
  EXPECT_EQ(info.hwndFocus, installer->Control(IDOK));
  HWND next = installer->Control(IDOK);
  for (int id : {IDCANCEL, 1001, IDOK}) {
    next = GetNextDlgTabItem(dialog, next, FALSE);
    EXPECT_EQ(next, installer->Control(id));
  }
}

struct CloseCase {
  const char* name;
  std::function<void(drive::Installer&)> act;
  bool closes;
};

void CheckCloseCase(drive::Installer& installer, const CloseCase& c) {
  const std::string panel = installer.ControlText(1001);
  c.act(installer);
  if (c.closes) {
    EXPECT_TRUE(installer.WaitForExit()) << "still open";
    EXPECT_EQ(installer.ExitCode(), 0u);
    return;
  }
  installer.Sync();
  EXPECT_TRUE(installer.IsRunning());
  ASSERT_TRUE(IsWindow(installer.Dialog())) << "the dialog closed";
  EXPECT_FALSE(installer.FindMessageBox().has_value());
  // Each of them starts a run, which finds no package in a bare installer.
  EXPECT_EQ(installer.ControlText(1001),
            panel + deziza::test::texts::kNotPacked);
  EXPECT_TRUE(installer.Close());
}

TEST_F(InstallerDialogTest, ExitAndEscapeCloseEnterAndInstallDoNot) {
  const CloseCase cases[] = {
      {"exit button", [](drive::Installer& i) { i.Click(IDCANCEL); }, true},
      {"Escape", [](drive::Installer& i) { i.PressKey(VK_ESCAPE); }, true},
      {"Escape in the panel",
       [](drive::Installer& i) { i.Post(i.Control(1001), WM_KEYDOWN, VK_ESCAPE, 1); }, true},
      {"IDCANCEL", [](drive::Installer& i) { i.Post(i.Dialog(), WM_COMMAND, IDCANCEL); }, true},
      {"WM_CLOSE", [](drive::Installer& i) { i.Post(i.Dialog(), WM_CLOSE); }, true},
      {"Enter", [](drive::Installer& i) { i.PressKey(VK_RETURN); }, false},
      {"install button", [](drive::Installer& i) { i.Click(IDOK); }, false},
      {"IDOK", [](drive::Installer& i) { i.Post(i.Dialog(), WM_COMMAND, IDOK); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      auto installer = Start();
      CheckCloseCase(*installer, c);
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
  }
}

}  // namespace
