// The dialog base: the one place where an exception from a handler becomes
// the operator's message box, and which commands close the dialog.  The
// dialog runs on a thread of its own; this thread drives it like a user.
// This file is compiled to code page 932.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <functional>
#include <new>
#include <string>
#include <thread>

#include "platform/dialog.hpp"
#include "platform/errors.hpp"
#include "platform/win32.hpp"

namespace platform = deziza::platform;

namespace {

constexpr int kThrowCommand = 400;
constexpr UINT kMarker = WM_APP + 1;

// Used from two threads: the dialog thread runs the overrides, the test thread reads hwnd and
// markers, which are atomic for that reason. on_throw_command is not; the test sets it before
// posting the command that makes the dialog thread call it.
class ThrowingDialog : public platform::Dialog {
 public:
  ThrowingDialog() : Dialog(200) {}
  std::function<void()> on_throw_command;
  std::atomic<int> markers{0};
  std::atomic<HWND> hwnd{nullptr};
  std::string label = "ラベル";

 protected:
  BOOL OnInitDialog() override {
    BOOL result = Dialog::OnInitDialog();
    // Published after the base call, so SetUp, which waits for the handle, lets a test look at the
    // controls only once the base has finished its part.
    hwnd = GetSafeHwnd();
    return result;
  }
  void DoDataExchange(platform::DataExchange& dx) override { dx.Text(300, label); }
  bool OnCommand(int id, int code, HWND control) override {
    if (id == kThrowCommand) {
      // The function throws in the tests, so the exception leaves through OnCommand and has to be
      // caught by the base that called it.
      on_throw_command();
      return true;
    }
    return Dialog::OnCommand(id, code, control);
  }
  INT_PTR OnMessage(UINT message, WPARAM, LPARAM, bool& handled) override {
    handled = message == kMarker;
    if (handled) ++markers;
    return 0;
  }
};

// A null hwnd means that no box appeared in time.
struct Box {
  HWND hwnd = nullptr;
  std::string caption, text;
  HICON icon = nullptr;
  LONG_PTR ex_style = 0;
};

struct BoxSearch {
  HWND owner;
  HWND found;
};

BOOL CALLBACK FindBox(HWND hwnd, LPARAM lparam) {
  auto* search = reinterpret_cast<BoxSearch*>(lparam);
  char name[16] = {};
  GetClassNameA(hwnd, name, sizeof name);
  // The dialog under test may share this window class, so the owner tells the two apart: the
  // message box is owned by the dialog. The IDOK button and visibility make sure the box can
  // already be read and clicked.
  if (std::string(name) == "#32770" && GetWindow(hwnd, GW_OWNER) == search->owner &&
      IsWindowVisible(hwnd) && GetDlgItem(hwnd, IDOK)) {
    search->found = hwnd;
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK FindIcon(HWND child, LPARAM lparam) {
  char name[16] = {};
  GetClassNameA(child, name, sizeof name);
  // The static control's type sits in the low style bits, so the other bits are masked off before
  // the comparison.
  if (std::string(name) == "Static" && (GetWindowLongPtrA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
    *reinterpret_cast<HICON*>(lparam) = reinterpret_cast<HICON>(SendMessageA(child, STM_GETICON, 0, 0));
    return FALSE;
  }
  return TRUE;
}

Box WaitForBox(HWND owner) {
  // 1500 rounds of 20 ms give the box about 30 seconds.
  for (int i = 0; i < 1500; ++i) {  // safety limit only
    BoxSearch search{owner, nullptr};
    // A message box belongs to the thread that shows it, here the dialog's, so that thread's
    // windows are enough to search.
    EnumThreadWindows(GetWindowThreadProcessId(owner, nullptr), FindBox,
                      reinterpret_cast<LPARAM>(&search));
    if (search.found) {
      Box box;
      box.hwnd = search.found;
      char text[512] = {};
      GetWindowTextA(box.hwnd, text, sizeof text);
      box.caption = text;
      GetDlgItemTextA(box.hwnd, 0xFFFF, text, sizeof text);
      box.text = text;
      EnumChildWindows(box.hwnd, FindIcon, reinterpret_cast<LPARAM>(&box.icon));
      box.ex_style = GetWindowLongPtrA(box.hwnd, GWL_EXSTYLE);
      return box;
    }
    Sleep(20);
  }
  return {};
}

// Waits until the dialog thread has handled everything posted before.
void Sync(ThrowingDialog& dialog) {
  // Read before posting; read afterwards, the count could already include the new marker and the
  // wait would never see it rise. Posted messages are taken in order, so once it has risen, the
  // earlier ones have been handled.
  int before = dialog.markers;
  PostMessageA(dialog.hwnd, kMarker, 0, 0);
  for (int i = 0; i < 1500 && dialog.markers == before; ++i) Sleep(10);
  ASSERT_EQ(dialog.markers, before + 1);
}

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // DoModal returns only when the dialog closes, so it needs its own thread. result_ is written
    // there and may be read only after the join.
    thread_ = std::thread([this] { result_ = dialog_.DoModal(); });
    for (int i = 0; i < 1500 && !dialog_.hwnd; ++i) Sleep(10);
    ASSERT_NE(dialog_.hwnd.load(), nullptr);
  }
  void TearDown() override {
    // A test may have closed the dialog itself. If it is still open, it must be cancelled first,
    // or the join would wait forever.
    if (IsWindow(dialog_.hwnd)) PostMessageA(dialog_.hwnd, WM_COMMAND, IDCANCEL, 0);
    thread_.join();
  }
  ThrowingDialog dialog_;
  std::thread thread_;
  INT_PTR result_ = 0;
};

TEST_F(DialogTest, ExchangesMembersTowardsControls) {
  char text[64] = {};
  GetDlgItemTextA(dialog_.hwnd, 300, text, sizeof text);
  EXPECT_STREQ(text, "ラベル");
}

// raise runs on the dialog thread, inside OnCommand; the other fields are what the box must then
// show.
struct ThrowCase {
  const char* name;
  std::function<void()> raise;
  std::string text;
  LPCSTR icon;
  bool system_modal;
};

TEST_F(DialogTest, ExceptionBecomesMessageBoxAndDialogCarriesOn) {
  const ThrowCase cases[] = {
      {"invalid argument", [] { throw platform::InvalidArgumentError(); },
       "引数が正しくありません。", IDI_HAND, false},
      {"file error",
       [] { throw platform::FileError(platform::FileError::Cause::kDiskFull, "C:\\x\\temp.lzh", 112); },
       platform::FileError(platform::FileError::Cause::kDiskFull, "C:\\x\\temp.lzh", 112).Text(),
       IDI_HAND, false},
      {"memory", [] { throw std::bad_alloc(); }, "メモリが不足しています。", IDI_EXCLAMATION,
       true},
      {"other", [] { throw 42; }, "予期しないエラーが発生しました。", IDI_HAND, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dialog_.on_throw_command = c.raise;
    // Posted, not sent: SendMessageA would return only after the box is closed, and this thread is
    // the one that closes it.
    PostMessageA(dialog_.hwnd, WM_COMMAND, kThrowCommand, 0);
    Box box = WaitForBox(dialog_.hwnd);
    ASSERT_NE(box.hwnd, nullptr) << "no message box";
    EXPECT_EQ(box.caption, platform::ModuleBaseName());
    EXPECT_EQ(box.text, c.text);
    // The system's stock icons are shared, so loading one again gives the same handle and handles
    // can be compared.
    EXPECT_EQ(box.icon, LoadIconA(nullptr, c.icon));
    // A system-modal message box shows itself by the topmost style.
    EXPECT_EQ((box.ex_style & WS_EX_TOPMOST) != 0, c.system_modal);
    PostMessageA(GetDlgItem(box.hwnd, IDOK), BM_CLICK, 0, 0);
    // The box must be gone before Sync, because its own message loop would also deliver the marker
    // and prove nothing about the dialog's loop.
    for (int i = 0; i < 1500 && IsWindow(box.hwnd); ++i) Sleep(10);
    Sync(dialog_);
    EXPECT_TRUE(IsWindow(dialog_.hwnd)) << "the dialog closed";
  }
}

TEST_F(DialogTest, OkDoesNotCloseCancelDoes) {
  PostMessageA(dialog_.hwnd, WM_COMMAND, IDOK, 0);
  Sync(dialog_);
  EXPECT_TRUE(IsWindow(dialog_.hwnd));
  PostMessageA(dialog_.hwnd, WM_COMMAND, IDCANCEL, 0);
  thread_.join();
  // TearDown joins thread_ again, and joining a finished, already joined thread throws; an empty
  // thread gives it something to join.
  thread_ = std::thread([] {});
  EXPECT_EQ(result_, IDCANCEL);
  EXPECT_FALSE(IsWindow(dialog_.hwnd));
}

}  // namespace
