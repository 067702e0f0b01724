/*
 * Starts the installer as a child process and works its windows from outside with window messages,
 * polling for the state a caller waits for. The constructor records the process handle and the ids
 * of the process and its first thread; the window searches match on those ids. WaitForDialog must
 * succeed before controls can be used, because it stores the dialog handle that Control, Sync and
 * the message box searches rely on, and Close clears it again. A press runs on a helper thread and
 * reports through a shared flag, so the caller can meanwhile notice a message box, the end of the
 * process or a timeout. Failures surface as DriveError.
 */
#include "driver.hpp"

#include <winternl.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace deziza::drive {
namespace {

constexpr int kMessageBoxTextId = 0xFFFF;
constexpr int kProgressPanelId = 1001;

// Reads the calling thread's last error, so call it before another API call can overwrite that
// value. With error 5, "WM_GETTEXT" becomes "WM_GETTEXT (error 5)".
std::string LastErrorText(const char* what) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, " (error %lu)", GetLastError());
  return std::string(what) + buffer;
}

std::string ClassOf(HWND hwnd) {
  char name[64] = {};
  GetClassNameA(hwnd, name, sizeof name);
  return name;
}

// A safety limit for reading a text: a panel of many thousand lines takes a
// while to convert under Wine.
constexpr UINT kTextWaitMs = 60000;

std::string WindowText(HWND hwnd) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutA(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kTextWaitMs, &length)) {
    throw DriveError(LastErrorText("WM_GETTEXTLENGTH"));
  }
  // WM_GETTEXT counts the terminating null in the size it is given: a text of 2 bytes needs a
  // buffer of 3 and reports 2 copied. Resizing to the reported count drops the null and also fits
  // a text that became shorter between the two messages.
  std::string text(length + 1, '\0');
  DWORD_PTR got = 0;
  if (!SendMessageTimeoutA(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG, kTextWaitMs,
                           &got)) {
    throw DriveError(LastErrorText("WM_GETTEXT"));
  }
  text.resize(got);
  return text;
}

// Criteria and result of one EnumWindows pass, handed to FindTopLevel through its LPARAM. found
// stays null when no window matches.
struct Search {
  DWORD process_id;
  DWORD thread_id;  // 0: any thread
  HWND exclude;
  bool want_dialog;
  HWND found;
};

// TRUE goes on to the next window, FALSE stops at the first match. The dialog is recognised by its
// caption even while hidden, so WaitForDialog tests visibility itself; a message box may have any
// caption but must be visible.
BOOL CALLBACK FindTopLevel(HWND hwnd, LPARAM lparam) {
  auto* search = reinterpret_cast<Search*>(lparam);
  DWORD pid = 0;
  DWORD tid = GetWindowThreadProcessId(hwnd, &pid);
  if (pid != search->process_id || hwnd == search->exclude) return TRUE;
  if (search->thread_id && tid != search->thread_id) return TRUE;
  if (ClassOf(hwnd) != "#32770") return TRUE;
  if (search->want_dialog) {
    char caption[64] = {};
    // For a window of another process this reads the stored caption without sending a message, so
    // a hung installer cannot block the search.
    GetWindowTextA(hwnd, caption, sizeof caption);
    if (std::string(caption) != kDialogCaption) return TRUE;
  } else if (!IsWindowVisible(hwnd)) {
    return TRUE;
  }
  search->found = hwnd;
  return FALSE;
}

}  // namespace

void MakeFolders(const std::string& path) {
  // Runs one step past the last character so that the final component is created too. "C:\a\b"
  // gives "C:", which is skipped as a drive, then "C:\a", then "C:\a\b".
  for (std::size_t i = 0; i <= path.size(); ++i) {
    // The second byte of a double-byte character (表 is 95 5C) is no separator.
    if (i < path.size() && IsDBCSLeadByte(static_cast<BYTE>(path[i]))) {
      ++i;
      continue;
    }
    if (i == path.size() || path[i] == '\\' || path[i] == '/') {
      std::string part = path.substr(0, i);
      if (part.empty() || part.back() == ':') continue;
      if (!CreateDirectoryA(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        throw DriveError(LastErrorText(("cannot create " + part).c_str()));
      }
    }
  }
}

std::string CopyPackage(const std::string& source, const std::string& folder, const std::string& name) {
  MakeFolders(folder);
  std::string target = folder;
  if (!target.empty() && target.back() != '\\' && target.back() != '/') target += '\\';
  target += name;
  // FALSE lets the copy replace an earlier file of the same name.
  if (!CopyFileA(source.c_str(), target.c_str(), FALSE)) {
    throw DriveError(LastErrorText(("cannot copy " + source + " to " + target).c_str()));
  }
  return target;
}

std::string MakeScratchFolder(const std::string& prefix) {
  char temp[MAX_PATH + 1];
  DWORD n = GetTempPathA(sizeof temp, temp);
  // A result above MAX_PATH is the size that would have been needed, with no path stored.
  if (n == 0 || n > MAX_PATH) throw DriveError(LastErrorText("GetTempPathA"));
  // Creating the folder is itself the test whether the name is free, so two processes cannot end
  // up with the same one. The number starts at this process's id and counts up past names already
  // taken.
  for (unsigned i = GetCurrentProcessId();; ++i) {
    std::string folder = std::string(temp) + prefix + std::to_string(i);
    if (CreateDirectoryA(folder.c_str(), nullptr)) return folder;
    if (GetLastError() != ERROR_ALREADY_EXISTS) throw DriveError(LastErrorText("CreateDirectoryA"));
  }
}

void SetWineVersion(const std::string& exe_name, const std::string& version) {
  std::string key = "Software\\Wine\\AppDefaults\\" + exe_name;
  HKEY hkey;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &hkey, nullptr) !=
      ERROR_SUCCESS) {
    throw DriveError("cannot open HKCU\\" + key);
  }
  // Registry functions return their error instead of setting the last error, so the messages here
  // do without LastErrorText.
  LONG rc;
  if (version.empty()) {
    rc = RegDeleteValueA(hkey, "Version");
    // Removing a setting that was never there counts as success, so callers can clear it
    // unconditionally.
    if (rc == ERROR_FILE_NOT_FOUND) rc = ERROR_SUCCESS;
  } else {
    // The size of a REG_SZ value includes its terminating null, hence the + 1.
    rc = RegSetValueExA(hkey, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(version.c_str()),
                        static_cast<DWORD>(version.size() + 1));
  }
  RegCloseKey(hkey);
  if (rc != ERROR_SUCCESS) throw DriveError("cannot set Version under HKCU\\" + key);
}

std::string EnvironmentWith(const std::vector<std::pair<std::string, std::string>>& variables) {
  auto upper = [](std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
  };
  std::string block;
  char* strings = GetEnvironmentStringsA();
  for (const char* p = strings; *p; p += std::strlen(p) + 1) {
    const std::string entry = p;
    // The search for '=' starts at 1 because the per-drive entries begin with one: "=C:=C:\dir"
    // has the name "=C:", not an empty name.
    const std::string name = upper(entry.substr(0, entry.find('=', 1)));
    bool replaced = false;
    for (const auto& variable : variables) replaced = replaced || upper(variable.first) == name;
    if (!replaced) block.append(entry).push_back('\0');
  }
  FreeEnvironmentStringsA(strings);
  for (const auto& [name, value] : variables) block.append(name + "=" + value).push_back('\0');
  // An empty entry ends the block. It also keeps the result from ever being an empty string, which
  // the Installer constructor takes as "inherit this process's environment".
  block.push_back('\0');
  return block;
}

std::string Hex(std::string_view bytes) {
  std::string out;
  char digits[4];
  // Unsigned, so that a byte such as 0x81 prints as "81" and is not sign-extended to eight digits.
  for (unsigned char b : bytes) {
    std::snprintf(digits, sizeof digits, out.empty() ? "%02X" : " %02X", b);
    out += digits;
  }
  return out;
}

HWND FindDialog(DWORD process_id, DWORD thread_id) {
  Search search{process_id, thread_id, nullptr, true, nullptr};
  EnumWindows(FindTopLevel, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

BOOL StartProcess(const std::string& exe_path, std::string command_line, DWORD flags, void* environment,
                  const std::string& folder, PROCESS_INFORMATION& info) {
  for (int attempt = 1;; ++attempt) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    // CreateProcessA takes a writable command line, so every attempt gets a fresh copy.
    std::string line = command_line;
    if (CreateProcessA(exe_path.c_str(), line.data(), nullptr, nullptr, FALSE, flags, environment,
                       folder.empty() ? nullptr : folder.c_str(), &startup, &info))
      return TRUE;
    if (GetLastError() != ERROR_INTERNAL_ERROR || attempt == 3) return FALSE;
    Sleep(200);
  }
}

Installer::Installer(const std::string& exe_path, const std::string& start_folder, const std::string& environment) {
  PROCESS_INFORMATION info = {};
  void* block = environment.empty() ? nullptr : const_cast<char*>(environment.data());
  // The quotes keep a path with spaces together as one argument. With no creation flags, the
  // environment block is read as ANSI text, which is what EnvironmentWith builds.
  if (!StartProcess(exe_path, "\"" + exe_path + "\"", 0, block, start_folder, info)) {
    throw DriveError(LastErrorText(("cannot start " + exe_path).c_str()));
  }
  // Only the thread's id is needed later. The process handle stays owned by this object until the
  // destructor closes it.
  CloseHandle(info.hThread);
  process_ = info.hProcess;
  process_id_ = info.dwProcessId;
  thread_id_ = info.dwThreadId;
}

Installer::~Installer() {
  if (process_) {
    // The process has to end before the join: its end releases a click that is still being sent,
    // whereas joining first could wait for the send's whole timeout.
    Close();
    CloseHandle(process_);
  }
  JoinPress();
}

HWND Installer::WaitForDialog(DWORD wait_ms) {
  DWORD start = GetTickCount();
  for (;;) {
    HWND dialog = FindDialog(process_id_, thread_id_);
    if (dialog && IsWindowVisible(dialog) && GetDlgItem(dialog, IDOK)) {
      dialog_ = dialog;
      return dialog;
    }
    if (!IsRunning()) {
      throw DriveError("the installer ended before its dialog appeared (exit code " + std::to_string(ExitCode()) + ")");
    }
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 it is
    // 0x20, or 32 ms. The other wait loops count the same way.
    if (GetTickCount() - start > wait_ms) throw DriveError("the installer dialog did not appear");
    Sleep(20);
  }
}

HWND Installer::Control(int id) const {
  HWND control = dialog_ ? GetDlgItem(dialog_, id) : nullptr;
  if (!control) throw DriveError("no control " + std::to_string(id) + " in the dialog");
  return control;
}

std::string Installer::ControlText(int id) const { return WindowText(Control(id)); }

// Only queues the click and starts no press, so a following WaitForPress returns kHandled at once.
void Installer::Click(int id) const { Post(Control(id), BM_CLICK); }

Pressed Installer::Press(int id, DWORD wait_ms) {
  HWND button = Control(id);
  // Waits for the previous press to finish. If its message box is still open, this blocks until
  // the box closes or that send times out.
  JoinPress();
  // The thread holds its own reference to the flag, so writing it stays valid after press_done_
  // has been reset.
  auto done = std::make_shared<std::atomic<bool>>(false);
  press_done_ = done;
  // The click is sent from a thread of its own: the send returns only when
  // the handler has returned, and a message box would hold it until closed.
  // It waits at least as long as the caller will: a send that gave up early
  // would look like the end of the run.
  const DWORD send_ms = std::max<DWORD>(wait_ms, 10 * 60 * 1000);
  press_ = std::thread([button, done, send_ms] {
    DWORD_PTR result = 0;
    // SMTO_NORMAL rather than SMTO_ABORTIFHUNG: a handler that works for long without fetching
    // messages counts as hung, and the send would end while the run still goes on.
    SendMessageTimeoutA(button, BM_CLICK, 0, 0, SMTO_NORMAL, send_ms, &result);
    *done = true;
  });
  return WaitForPress(wait_ms);
}

// The finished flag is tested first, so a press that completed counts as handled even if the
// process has ended since. Without a press under way the result is kHandled immediately.
Pressed Installer::WaitForPress(DWORD wait_ms) {
  DWORD start = GetTickCount();
  for (;;) {
    if (!press_done_ || *press_done_) {
      JoinPress();
      return Pressed::kHandled;
    }
    // Only whether a box is there: its text may be gone again by the time
    // it is asked for (the box closing under a previous press).
    Search search{process_id_, thread_id_, dialog_, false, nullptr};
    EnumWindows(FindTopLevel, reinterpret_cast<LPARAM>(&search));
    // The box is reported only once its OK button exists, because DismissMessageBox needs that
    // button.
    if (search.found && GetDlgItem(search.found, IDOK)) return Pressed::kMessageBox;
    if (!IsRunning()) throw DriveError("the installer ended during a press");
    if (GetTickCount() - start > wait_ms) return Pressed::kBusy;
    Sleep(20);
  }
}

Pressed Installer::DismissMessageBox(const MessageBoxInfo& box, DWORD wait_ms) {
  HWND ok = GetDlgItem(box.hwnd, IDOK);
  if (!ok) throw DriveError("the message box has no OK button");
  Post(ok, BM_CLICK);
  DWORD start = GetTickCount();
  // WaitForPress would find a box that is still closing and report it as a new one, so its window
  // must be gone first. wait_ms applies to both waits separately, so the call can take twice as
  // long.
  while (IsWindow(box.hwnd)) {
    if (GetTickCount() - start > wait_ms) throw DriveError("the message box did not close");
    Sleep(20);
  }
  return WaitForPress(wait_ms);
}

void Installer::JoinPress() {
  if (press_.joinable()) press_.join();
  // A null flag means that no press is under way.
  press_done_.reset();
}

void Installer::Post(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) const {
  if (!PostMessageA(hwnd, message, wparam, lparam)) {
    char what[96];
    std::snprintf(what, sizeof what, "PostMessageA(%p, 0x%X)", static_cast<void*>(hwnd), message);
    throw DriveError(LastErrorText(what));
  }
}

void Installer::PressKey(UINT virtual_key) const {
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  HWND target = dialog_;
  if (GetGUIThreadInfo(thread_id_, &info) && info.hwndFocus) target = info.hwndFocus;
  UINT scan = MapVirtualKeyA(virtual_key, 0);
  // The low word is the repeat count and the scan code starts at bit 16; the key-up also sets bits
  // 30 and 31, for "was down" and "released". Enter, with scan code 0x1C, gives 0x001C0001 and
  // 0xC01C0001.
  Post(target, WM_KEYDOWN, virtual_key, 1 | (scan << 16));
  Post(target, WM_KEYUP, virtual_key, 1 | (scan << 16) | (3u << 30));
}

void Installer::Sync() const {
  // A sent message overtakes posted ones, so the marker is posted as well:
  // a selection change of the progress panel.  Once the panel shows the
  // marker selection, everything posted before it has been handled.
  // A dialog that has gone has nothing left to handle.
  HWND panel = dialog_ ? GetDlgItem(dialog_, kProgressPanelId) : nullptr;
  DWORD_PTR selection = 0;
  if (!panel) return;
  if (!SendMessageTimeoutA(panel, EM_GETSEL, 0, 0, SMTO_ABORTIFHUNG, 5000, &selection)) {
    if (!IsWindow(panel)) return;
    throw DriveError("the installer does not respond");
  }
  // The marker must differ from the present selection, or the wait would end before the posted
  // message was handled. A selection of 0 to 0 gets the marker 0 to 1; another one, such as 5 to
  // 5, gets 0 to 0.
  DWORD marker_end = (LOWORD(selection) == 0 && HIWORD(selection) == 0) ? 1 : 0;
  Post(panel, EM_SETSEL, 0, marker_end);
  DWORD start = GetTickCount();
  for (;;) {
    if (!IsRunning() || !IsWindow(panel)) return;
    if (SendMessageTimeoutA(panel, EM_GETSEL, 0, 0, SMTO_ABORTIFHUNG, 5000, &selection) && LOWORD(selection) == 0 &&
        HIWORD(selection) == marker_end) {
      return;
    }
    if (GetTickCount() - start > kDefaultWaitMs) throw DriveError("the installer does not respond");
    Sleep(10);
  }
}

std::optional<MessageBoxInfo> Installer::FindMessageBox() const {
  Search search{process_id_, thread_id_, dialog_, false, nullptr};
  EnumWindows(FindTopLevel, reinterpret_cast<LPARAM>(&search));
  if (!search.found) return std::nullopt;
  MessageBoxInfo box;
  box.hwnd = search.found;
  box.caption = WindowText(search.found);
  HWND text = GetDlgItem(search.found, kMessageBoxTextId);
  // A box without this control is still returned, with an empty text.
  if (text) box.text = WindowText(text);
  return box;
}

MessageBoxInfo Installer::WaitForMessageBox(DWORD wait_ms) const {
  DWORD start = GetTickCount();
  for (;;) {
    if (auto box = FindMessageBox(); box && GetDlgItem(box->hwnd, IDOK)) return *box;
    if (!IsRunning()) throw DriveError("the installer ended while a message box was awaited");
    if (GetTickCount() - start > wait_ms) throw DriveError("no message box appeared");
    Sleep(20);
  }
}

// Follows pointers in the installer's memory: from the process environment block to the process
// parameters, from there to the environment block, which is copied and searched here.
std::optional<std::string> Installer::EnvironmentVariable(const std::string& name) const {
  using QueryInformation = NTSTATUS(NTAPI*)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);
  auto query = reinterpret_cast<QueryInformation>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryInformationProcess")));
  if (!query) throw DriveError("NtQueryInformationProcess missing");
  PROCESS_BASIC_INFORMATION basic = {};
  if (query(process_, ProcessBasicInformation, &basic, sizeof basic, nullptr) != 0) {
    throw DriveError("NtQueryInformationProcess failed");
  }
#ifdef _WIN64
  // The offsets are chosen by this driver's own pointer width, as is the size of the pointers
  // read.
  constexpr std::size_t kParametersInPeb = 0x20, kEnvironmentInParameters = 0x80;
#else
  constexpr std::size_t kParametersInPeb = 0x10, kEnvironmentInParameters = 0x48;
#endif
  auto read = [&](std::uintptr_t address, void* out, std::size_t size) {
    SIZE_T got = 0;
    // A partial read counts as a failure, so no half-filled pointer or page is used.
    return ReadProcessMemory(process_, reinterpret_cast<void*>(address), out, size, &got) && got == size;
  };
  std::uintptr_t parameters = 0, environment = 0;
  if (!read(reinterpret_cast<std::uintptr_t>(basic.PebBaseAddress) + kParametersInPeb, &parameters,
            sizeof parameters) ||
      !read(parameters + kEnvironmentInParameters, &environment, sizeof environment)) {
    throw DriveError(LastErrorText("cannot read the process parameters"));
  }
  // The block: NAME=VALUE\0 ... \0\0 in UTF-16; read it a page at a time.
  std::wstring block;
  constexpr std::uintptr_t kPage = 4096;
  for (std::uintptr_t at = environment;;) {
    // Each read ends at a page boundary, as the page after the block may not be readable. From
    // 0x11F40 the first read ends at 0x12000 and takes 0xC0 bytes, or 96 characters; later ones
    // take whole pages.
    std::uintptr_t end = (at / kPage + 1) * kPage;
    std::vector<wchar_t> chunk((end - at) / sizeof(wchar_t));
    if (!read(at, chunk.data(), chunk.size() * sizeof(wchar_t))) {
      throw DriveError(LastErrorText("cannot read the environment"));
    }
    block.append(chunk.data(), chunk.size());
    at = end;
    // The whole block is searched each time, so a terminator split across two pages is found. The
    // explicit length 2 matters: without it the pattern would be empty and match at once. The size
    // limit stops a read that meets no terminator.
    if (block.find(std::wstring(L"\0\0", 2)) != std::wstring::npos || block.size() > (1u << 20)) {
      break;
    }
  }
  int wide_length = MultiByteToWideChar(CP_ACP, 0, name.data(), static_cast<int>(name.size()), nullptr, 0);
  std::wstring wide_name(wide_length, L'\0');
  MultiByteToWideChar(CP_ACP, 0, name.data(), static_cast<int>(name.size()), wide_name.data(), wide_length);
  for (std::size_t pos = 0; pos < block.size() && block[pos] != L'\0';) {
    std::size_t end = block.find(L'\0', pos);
    std::wstring entry = block.substr(pos, end - pos);
    pos = end + 1;
    std::size_t equals = entry.find(L'=', 1);  // "=C:=C:\..." entries start with '='
    if (equals == std::wstring::npos) continue;
    // Comparing exactly the characters before '=' lets PATH match "Path=..." but not
    // "PATHEXT=...".
    if (CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, entry.data(), static_cast<int>(equals), wide_name.data(),
                       static_cast<int>(wide_name.size())) != CSTR_EQUAL) {
      continue;
    }
    std::wstring value = entry.substr(equals + 1);
    int length =
        WideCharToMultiByte(CP_ACP, 0, value.data(), static_cast<int>(value.size()), nullptr, 0, nullptr, nullptr);
    // A variable that is set but empty comes back as an empty string, distinct from the nullopt
    // for an unset one.
    std::string narrow(length, '\0');
    WideCharToMultiByte(CP_ACP, 0, value.data(), static_cast<int>(value.size()), narrow.data(), length, nullptr,
                        nullptr);
    return narrow;
  }
  return std::nullopt;
}

// A wait of zero only polls. Unlike comparing exit codes, it cannot mistake a process that ended
// with 259 for a running one.
bool Installer::IsRunning() const { return WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }

bool Installer::WaitForExit(DWORD wait_ms) const { return WaitForSingleObject(process_, wait_ms) == WAIT_OBJECT_0; }

// While the process still runs this gives STILL_ACTIVE (259), so the value means something only
// after the end.
DWORD Installer::ExitCode() const {
  DWORD code = 0;
  GetExitCodeProcess(process_, &code);
  return code;
}

bool Installer::Close(DWORD wait_ms) {
  if (!process_) return true;
  if (IsRunning()) {
    // Closing one box may bring up the next, so up to ten rounds each handle the box then found,
    // with a pause for it to go.
    for (int i = 0; i < 10; ++i) {
      auto box = FindMessageBox();
      if (!box) break;
      if (HWND ok = GetDlgItem(box->hwnd, IDOK)) {
        // The result of the post is ignored, unlike in Post: a window that has gone in the
        // meantime is no failure here.
        PostMessageA(ok, BM_CLICK, 0, 0);
      } else {
        PostMessageA(box->hwnd, WM_CLOSE, 0, 0);
      }
      Sleep(50);
    }
    // Without a successful WaitForDialog no handle is stored, so the dialog is looked up now.
    HWND dialog = dialog_ ? dialog_ : FindDialog(process_id_, thread_id_);
    if (dialog) PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  }
  bool ended = WaitForExit(wait_ms);
  if (!ended) {
    TerminateProcess(process_, 1);
    WaitForSingleObject(process_, 5000);
  }
  // From here on Control throws, but the process handle stays open, so ExitCode still works after
  // Close.
  dialog_ = nullptr;
  return ended;
}

}  // namespace deziza::drive
