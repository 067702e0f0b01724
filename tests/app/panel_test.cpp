// The progress panel during and after a run: the dialog draws reports that
// follow one another closely together, yet every report is in the panel
// before the run waits for a program or asks through a message box, and the
// panel ends as it always has.  This file is compiled to code page 932.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "run_support.hpp"
#include "test_support/operator_texts.hpp"

namespace deziza::runtest {
namespace {

const std::string kOsLine = "OS:Windows Vista, 7 or Later\r\n";

std::string FolderLines(const std::string& dest) {
  return test::texts::kFolderCreated + dest + ("\r\n" + test::texts::kFolderChanged) + dest + "\r\n";
}

// What the screen shows of a window's client area, read from the screen
// itself (the window's own thread may be busy), one pixel per entry.
struct ScreenImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // rows top down

  // Rows [top, bottom) as they are, for comparing.
  std::vector<std::uint32_t> Rows(int top, int bottom) const {
    top = std::max(0, std::min(top, height));
    bottom = std::max(top, std::min(bottom, height));
    return {pixels.begin() + top * width, pixels.begin() + bottom * width};
  }
  // Whether rows [top, bottom) hold more than one colour (something drawn).
  bool Inked(int top, int bottom) const {
    const std::vector<std::uint32_t> rows = Rows(top, bottom);
    for (std::uint32_t pixel : rows) {
      if (pixel != rows.front()) return true;
    }
    return false;
  }
};

ScreenImage CaptureClient(HWND window) {
  ScreenImage image;
  RECT client;
  GetClientRect(window, &client);
  POINT origin = {0, 0};
  ClientToScreen(window, &origin);
  image.width = client.right;
  image.height = client.bottom;
  image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = image.width;
  info.bmiHeader.biHeight = -image.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, image.width, image.height, screen, origin.x, origin.y, SRCCOPY);
  GdiFlush();
  const auto* from = static_cast<const std::uint32_t*>(bits);
  for (std::size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = from[i] & 0xFFFFFF;
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return image;
}

// The panel's first line's top and its line height in pixels (the panel
// must hold two lines of text and answer messages; the first in view).
std::pair<int, int> LineGeometry(HWND panel) {
  DWORD_PTR second = 0, top0 = 0, top1 = 0;
  SendMessageTimeoutA(panel, EM_LINEINDEX, 1, 0, SMTO_ABORTIFHUNG, 5000, &second);
  SendMessageTimeoutA(panel, EM_POSFROMCHAR, 0, 0, SMTO_ABORTIFHUNG, 5000, &top0);
  SendMessageTimeoutA(panel, EM_POSFROMCHAR, second, 0, SMTO_ABORTIFHUNG, 5000, &top1);
  const int y0 = static_cast<short>(HIWORD(top0));
  return {y0, static_cast<short>(HIWORD(top1)) - y0};
}

// The panel during a run is as it has always been between reports: the caret
// at the start and the first line in view.
void ExpectViewAtTop(const drive::Installer& installer) {
  HWND panel = installer.Control(kPanel);
  DWORD_PTR selection = 1, first = 1;
  ASSERT_TRUE(SendMessageTimeoutA(panel, EM_GETSEL, 0, 0, SMTO_ABORTIFHUNG, 5000, &selection));
  ASSERT_TRUE(SendMessageTimeoutA(panel, EM_GETFIRSTVISIBLELINE, 0, 0, SMTO_ABORTIFHUNG, 5000, &first));
  EXPECT_EQ(selection, 0u);
  EXPECT_EQ(first, 0u);
}

class PanelTest : public ::testing::Test {
 protected:
  void SetUp() override { drive::MakeFolders(kModernRoot); }
  SuiteFoldersGuard guard_;
};

// Thousands of reports in quick succession, most of them drawn together with
// others: the panel ends with all of them, the caret behind the last, the
// last line in view and the focus in the panel.
TEST_F(PanelTest, ReportsInQuickSuccessionAllReachThePanel) {
  RunFolders f("deziza-panel-many-");
  const std::string dest = f.Root() + "\\dest", elsewhere = f.Root() + "\\elsewhere";
  drive::MakeFolders(elsewhere);
  // The moves fail in a folder outside the archive, which the builder's
  // check does not judge (it would print an error for every line).
  std::string script = "dir " + dest + "\r\ncd " + elsewhere + "\r\n";
  std::string reports = FolderLines(dest);
  for (int i = 0; i < 2000; ++i) {
    script += "move missing" + std::to_string(i) + ".txt\r\n";
    reports += (test::texts::kUpdateFailed + "missing") + std::to_string(i) + ".txt\r\n";
  }
  f.WriteSource("commands", script);
  auto installer = f.Launch(f.Pack("atl24240415.exe"));

  ASSERT_EQ(installer->Press(IDOK), drive::Pressed::kHandled);
  EXPECT_EQ(installer->ControlText(kPanel), kOsLine + reports + CompletedTail(2000));
  EXPECT_FALSE(IsWindowEnabled(installer->Control(IDOK)));
  ExpectCaretAtEnd(*installer);
}

// A waited program keeps the dialog from drawing anything until it ends: the
// report of its start is on the screen before the wait begins, also when it
// comes right behind other reports (three failed moves, a few milliseconds
// before it).
TEST_F(PanelTest, TheReportOfAWaitedProgramIsOnTheScreenWhileItRuns) {
  RunFolders f("deziza-panel-exec-");
  ASSERT_EQ(f.Root().find(' '), std::string::npos) << "script tokens cannot hold spaces";
  const std::string dest = f.Root() + "\\dest", started = f.Root() + "\\started", release = f.Root() + "\\release";
  const std::string elsewhere = f.Root() + "\\elsewhere", probe = f.Scratch() + "\\tools\\probe.exe";
  drive::MakeFolders(elsewhere);
  const std::string arguments = " -w wait " + started + " " + release;
  f.WriteSource("commands", "dir " + dest + "\r\ncd " + elsewhere + "\r\nmove m1\r\nmove m2\r\nmove m3\r\nexec " +
                                probe + arguments + "\r\n");
  f.WriteSource("tools/probe.exe", ReadBytes(DEZIZA_RUN_PROBE));
  auto installer = f.Launch(f.Pack("atl24240415.exe"));
  HWND panel = installer->Control(kPanel);

  ASSERT_EQ(installer->Press(IDOK, 0), drive::Pressed::kBusy);
  for (int i = 0; i < 300 && !Exists(started); ++i) Sleep(100);
  ASSERT_TRUE(Exists(started)) << "the program did not start";
  Sleep(200);  // the screen has what the dialog drew before the wait
  const ScreenImage waiting = CaptureClient(panel);

  WriteBytes(release, "");
  ASSERT_EQ(installer->WaitForPress(), drive::Pressed::kHandled);
  std::string moves;
  for (const char* name : {"m1", "m2", "m3"}) moves += test::texts::kUpdateFailed + std::string(name) + "\r\n";
  ASSERT_EQ(installer->ControlText(kPanel), kOsLine + FolderLines(dest) + moves + test::texts::kCommandStarted + probe +
                                                arguments + "\r\n" + CompletedTail(3));
  Sleep(200);
  const ScreenImage ended = CaptureClient(panel);
  const auto [top, line] = LineGeometry(panel);
  ASSERT_GT(line, 0);

  // Lines 0-6 (the OS line, two folder lines, three moves, the program's
  // start) look the same while the program runs as once the run has ended;
  // nothing was drawn below them yet.
  constexpr int kLines = 7;
  ASSERT_TRUE(ended.Inked(top + (kLines - 1) * line, top + kLines * line)) << "no text where the report is";
  for (int n = 0; n < kLines; ++n) {
    EXPECT_EQ(waiting.Rows(top + n * line, top + (n + 1) * line), ended.Rows(top + n * line, top + (n + 1) * line))
        << "line " << n << " is not on the screen while the program runs";
  }
  EXPECT_FALSE(waiting.Inked(top + kLines * line, top + (kLines + 2) * line)) << "something below the report";
}

// A failure ends the run with a message box; the reports before it are in
// the panel while the box is open, the panel at its top as during the run.
TEST_F(PanelTest, TheReportsBeforeAMessageBoxAreInThePanelWhileItIsOpen) {
  RunFolders f("deziza-panel-box-");
  const std::string dest = f.Root() + "\\dest";
  // The empty line makes the installer stop with a message box.
  f.WriteSource("commands", "cd voriv32\r\ndir " + dest + "\r\nmove a.txt\r\nmove b.txt\r\n\r\n");
  f.WriteSource("voriv32/a.txt", "a");
  auto installer = f.Launch(f.Pack("atl24240415.exe"));

  ASSERT_EQ(installer->Press(IDOK), drive::Pressed::kMessageBox);
  const drive::MessageBoxInfo box = installer->WaitForMessageBox();
  EXPECT_EQ(box.text, "引数が正しくありません。");
  EXPECT_EQ(installer->ControlText(kPanel), kOsLine + FolderLines(dest) + (test::texts::kUpdateFailed + "b.txt\r\n"));
  ExpectViewAtTop(*installer);
  ASSERT_EQ(installer->DismissMessageBox(box), drive::Pressed::kHandled);
  EXPECT_TRUE(IsWindowEnabled(installer->Control(IDOK)));
}

}  // namespace
}  // namespace deziza::runtest
