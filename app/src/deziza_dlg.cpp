// The installer dialog.
#include "app/deziza_dlg.hpp"

#include <algorithm>

#include "app/headline.hpp"
#include "app/resource.h"
#include "app/run_lock.hpp"
#include "app/run_summary.hpp"
#include "app/update_run.hpp"
#include "platform/process_values.hpp"
#include "platform/win32.hpp"

namespace app = deziza::app;
namespace platform = deziza::platform;

namespace {

// Windows major version 6 or later; a failing query counts as legacy.
bool IsModernWindows() {
  OSVERSIONINFOEXA version = {};
  version.dwOSVersionInfoSize = sizeof version;
  version.dwMajorVersion = 6;
  DWORDLONG condition = VerSetConditionMask(0, VER_MAJORVERSION, VER_GREATER_EQUAL);
  return VerifyVersionInfoA(&version, VER_MAJORVERSION, condition) != FALSE;
}

}  // namespace

CDezizaDlg::CDezizaDlg()
    : Dialog(IDD_DEZIZA_DIALOG), icon_(LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDR_MAINFRAME))) {}

CDezizaDlg::~CDezizaDlg() = default;

void CDezizaDlg::DoDataExchange(platform::DataExchange& dx) {
  Dialog::DoDataExchange(dx);
  dx.Text(IDC_HEADLINE, headline_);
  dx.Text(IDC_PROGRESS_PANEL, progress_text_);
  shown_headline_ = headline_;
  panel_.Shown(GetDlgItem(IDC_PROGRESS_PANEL), progress_text_);
}

BOOL CDezizaDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  HWND hwnd = GetSafeHwnd();
  SendMessageA(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
  SendMessageA(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));

  bool legacy = !IsModernWindows();
  platform::SetStartupValues(legacy, platform::ModuleBaseName());
  SetEnvironmentVariableA("PATH", std::string(platform::ProgramRoot()).c_str());

  const std::string& name = platform::PackageBaseName();
  headline_ = app::MakeHeadline(name);
  progress_text_ = app::OsLine(app::IsServerPackage(name), legacy);
  Refresh();
  return TRUE;
}

void CDezizaDlg::Append(const char* text, std::size_t length) {
  // The panel's control takes its text up to the first zero byte; a report
  // holding one (a name from the script) would be cut there and the next
  // report run on into its line.  A zero byte is never part of a code page
  // 932 character, so it is shown as "?" instead.
  const std::size_t from = progress_text_.size();
  progress_text_.append(text, length);
  std::replace(progress_text_.begin() + static_cast<std::ptrdiff_t>(from), progress_text_.end(), '\0', '?');
}

void CDezizaDlg::Refresh() {
  const bool due = pace_.Reported(GetTickCount());
  // A new headline is written at once (it changes only before the run).
  if (headline_ != shown_headline_ || due) ShowHeld();
}

void CDezizaDlg::Show() {
  if (pace_.Held()) ShowHeld();
}

void CDezizaDlg::Tick() {
  if (pace_.Ticked(GetTickCount())) ShowHeld();
}

void CDezizaDlg::ShowHeld() {
  const DWORD began = GetTickCount();
  HWND panel = GetDlgItem(IDC_PROGRESS_PANEL);
  if (headline_ != shown_headline_ || !panel_.ShowAppended(panel, progress_text_)) UpdateData(false);
  // Drawn now: during the run the dialog takes no messages, WM_PAINT included.
  UpdateWindow(GetSafeHwnd());
  // A wait for nothing, which takes no message either: where the system
  // keeps the drawing of a busy program back (Wine hands it to the screen
  // only when a thread waits or every 50 ms of painting), it goes out now.
  MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, 0);
  pace_.Drawn(began, GetTickCount());
}

bool CDezizaDlg::OnPaint() {
  HWND hwnd = GetSafeHwnd();
  if (!IsIconic(hwnd)) return false;
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  SendMessageA(hwnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  int cx_icon = GetSystemMetrics(SM_CXICON);
  int cy_icon = GetSystemMetrics(SM_CYICON);
  RECT rect;
  GetClientRect(hwnd, &rect);
  int x = (rect.right - rect.left - cx_icon + 1) / 2;
  int y = (rect.bottom - rect.top - cy_icon + 1) / 2;
  DrawIcon(dc, x, y, icon_);
  EndPaint(hwnd, &ps);
  return true;
}

HICON CDezizaDlg::OnQueryDragIcon() { return icon_; }

bool CDezizaDlg::OnCommand(int id, int notify_code, HWND control) {
  // While a run waits for a program it started, the dialog answers its
  // messages: neither a press (the button is disabled, Enter is not) nor the
  // exit button, Escape or closing the window may start or end anything.
  if (running_ && (id == IDOK || id == IDCANCEL)) return true;
  if (id == IDOK && notify_code == BN_CLICKED) {
    OnInstallClicked();
    return true;
  }
  return Dialog::OnCommand(id, notify_code, control);
}

std::string CDezizaDlg::ErrorCaption() const { return platform::PackageBaseName(); }

std::string CDezizaDlg::Caption() const {
  HWND hwnd = GetSafeHwnd();
  std::string caption(static_cast<std::size_t>(GetWindowTextLengthA(hwnd)) + 1, '\0');
  caption.resize(static_cast<std::size_t>(GetWindowTextA(hwnd, caption.data(), static_cast<int>(caption.size()))));
  return caption;
}

void CDezizaDlg::OnInstallClicked() {
  // One run at a time on the machine: another installer's run refuses this
  // one before anything is touched.
  app::RunLock lock;
  if (!lock.Acquire()) {
    MessageBoxA(GetSafeHwnd(), std::string(app::RunInProgressText()).c_str(), Caption().c_str(),
                MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  HWND install = GetDlgItem(IDOK);
  const bool had_focus = GetFocus() == install;
  running_ = true;
  EnableWindow(install, FALSE);
  // A run that stops early leaves the button as it found it, focus and all.
  auto restore_button = [&] {
    EnableWindow(install, TRUE);
    if (had_focus && GetFocus() == nullptr)
      SendMessageA(GetSafeHwnd(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(install), TRUE);
  };
  const std::size_t run_began = progress_text_.size();
  bool completed = false;
  // Whatever ends the run (its end, a refusal, a failure whose message box
  // comes next) finds every report on screen and in the run's record.
  try {
    completed = app::RunUpdate(*this);
  } catch (...) {
    running_ = false;
    app::RecordStoppedRun(*this, progress_text_);
    Show();
    restore_button();
    throw;
  }
  running_ = false;
  if (!completed) {
    app::RecordStoppedRun(*this, progress_text_);
    Show();
    restore_button();
    return;
  }
  app::ReportCompletion(*this, progress_text_, run_began);
  Show();
  // The last lines of the report in view, the caret behind them.
  HWND panel = GetDlgItem(IDC_PROGRESS_PANEL);
  SetFocus(panel);
  SendMessageA(panel, EM_SETSEL, progress_text_.size(), progress_text_.size());
  SendMessageA(panel, EM_SCROLLCARET, 0, 0);
}
