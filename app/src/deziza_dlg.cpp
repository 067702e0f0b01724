// The installer dialog.  Compiled to code page 932 (deziza_cp932_sources).
#include "app/deziza_dlg.hpp"

#include "app/resource.h"
#include "platform/keyword.hpp"
#include "platform/process_values.hpp"
#include "platform/win32.hpp"

namespace platform = deziza::platform;

namespace {

// Two bytes of name from offset i: fewer where the name ends.
std::string_view Piece(std::string_view name, std::size_t i) {
  if (i >= name.size()) return {};
  return name.substr(i, 2);
}

// Windows major version 6 or later; a failing query counts as legacy.
bool IsModernWindows() {
  OSVERSIONINFOEXA version = {};
  version.dwOSVersionInfoSize = sizeof version;
  version.dwMajorVersion = 6;
  DWORDLONG condition = VerSetConditionMask(0, VER_MAJORVERSION, VER_GREATER_EQUAL);
  return VerifyVersionInfoA(&version, VER_MAJORVERSION, condition) != FALSE;
}

}  // namespace

std::string MakeHeadline(std::string_view name) {
  std::string headline;
  if (name.substr(0, 3) == "atl") {
    headline.append("vevシステム更新20").append(Piece(name, 3));
    headline.append("【20").append(Piece(name, 5));
    headline.append("/").append(Piece(name, 7));
    headline.append("/").append(Piece(name, 9));
    headline.append("版】をインストールします");
  } else if (name.substr(0, 3) == "sym") {
    headline.append("種目ファイル更新【20").append(Piece(name, 3));
    headline.append("/").append(Piece(name, 5));
    headline.append("/").append(Piece(name, 7));
    headline.append("版】をインストールします");
  }
  return headline;
}

bool IsServerPackage(std::string_view name) {
  std::string_view tail = name.size() <= 3 ? name : name.substr(name.size() - 3);
  return platform::KeywordEquals(tail, "srv");
}

const char* OsLine(bool server_package, bool legacy_platform) {
  if (server_package) {
    return legacy_platform ? "OS:Windows Server 2003\r\n" : "OS:Windows Server 2008 or Later\r\n";
  }
  return legacy_platform ? "OS:Windows XP\r\n" : "OS:Windows Vista, 7 or Later\r\n";
}

CDezizaDlg::CDezizaDlg()
    : Dialog(IDD_DEZIZA_DIALOG),
      icon_(LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDR_MAINFRAME))) {}

CDezizaDlg::~CDezizaDlg() = default;

void CDezizaDlg::DoDataExchange(platform::DataExchange& dx) {
  Dialog::DoDataExchange(dx);
  dx.Text(IDC_HEADLINE, headline_);
  dx.Text(IDC_PROGRESS_PANEL, progress_text_);
}

BOOL CDezizaDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  HWND hwnd = GetSafeHwnd();
  SendMessageA(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
  SendMessageA(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));

  bool legacy = !IsModernWindows();
  std::string_view root = legacy ? platform::kLegacyProgramRoot : platform::kModernProgramRoot;
  SetEnvironmentVariableA("PATH", std::string(root).c_str());

  platform::SetStartupValues(legacy, platform::ModuleBaseName());
  const std::string& name = platform::PackageBaseName();
  headline_ = MakeHeadline(name);
  progress_text_ = OsLine(IsServerPackage(name), legacy);
  Refresh();
  return TRUE;
}

void CDezizaDlg::Append(const char* text, std::size_t length) {
  progress_text_.append(text, length);
}

void CDezizaDlg::Refresh() { UpdateData(false); }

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
  if (id == IDOK && notify_code == BN_CLICKED) {
    OnInstallClicked();
    return true;
  }
  return Dialog::OnCommand(id, notify_code, control);
}

std::string CDezizaDlg::ErrorCaption() const { return platform::PackageBaseName(); }

void CDezizaDlg::OnInstallClicked() {
  // The update run is wired in here; until then the button does nothing.
}
