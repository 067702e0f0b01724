// Drives a running installer from another process, the way an operator
// would: start a package under a chosen name and start folder, wait for its
// dialog, read the controls, press buttons, read message boxes, close.
//
// Texts are returned as the program has them: code page 932 bytes.
// Waits have safety limits only (a hung installer fails the test instead of
// blocking it); they do not measure anything.
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace deziza::drive {

inline constexpr const char* kDialogCaption = "Voriv32 Update Installer";
inline constexpr DWORD kDefaultWaitMs = 30000;

class DriveError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Copies source to folder\name, creating the folder chain; returns the copy's path.
std::string CopyPackage(const std::string& source, const std::string& folder, const std::string& name);

// Creates the folder chain path ("\" or "/" separated).
void MakeFolders(const std::string& path);

// A fresh, empty folder under the temporary folder (prefix plus a number).
std::string MakeScratchFolder(const std::string& prefix);

// Wine only: the Windows version programs of this file name are told
// (HKCU\Software\Wine\AppDefaults\<exe_name>\Version), e.g. "winxp64" (5.2),
// "win10".  An empty version removes the setting.
void SetWineVersion(const std::string& exe_name, const std::string& version);

// This process's environment with the given variables set (names compared
// without regard to case), as a block for CreateProcessA.
std::string EnvironmentWith(const std::vector<std::pair<std::string, std::string>>& variables);

// "E3 81 82" style hex of bytes.
std::string Hex(std::string_view bytes);

struct MessageBoxInfo {
  HWND hwnd = nullptr;
  std::string caption;
  std::string text;  // control 0xFFFF
};

// How a press of a button ended (see Installer::Press).
// CreateProcessA without inheriting handles.  Under Wine a start can fail
// now and then with ERROR_INTERNAL_ERROR (the new process did not come up,
// seen with the machine under load); such a start is tried up to three times.
BOOL StartProcess(const std::string& exe_path, std::string command_line, DWORD flags, void* environment,
                  const std::string& folder, PROCESS_INFORMATION& info);

enum class Pressed {
  kHandled,     // the dialog has handled the click and waits for input again
  kMessageBox,  // a message box of the installer is open; the handler waits for it
  kBusy,        // the wait ran out while the handler still ran
};

class Installer {
 public:
  // Starts exe_path with start_folder as its current folder (CreateProcessA),
  // with the given environment block (EnvironmentWith), or this process's
  // environment when it is empty.
  Installer(const std::string& exe_path, const std::string& start_folder, const std::string& environment = {});
  Installer(const Installer&) = delete;
  Installer& operator=(const Installer&) = delete;
  // Closes the installer if it still runs (see Close()).
  ~Installer();

  DWORD ProcessId() const noexcept { return process_id_; }
  HANDLE ProcessHandle() const noexcept { return process_; }

  // Waits until the dialog exists, is visible and has its controls; throws
  // DriveError when the process ends first or the wait runs out.
  HWND WaitForDialog(DWORD wait_ms = kDefaultWaitMs);
  // The dialog (after WaitForDialog), or null once it is gone.
  HWND Dialog() const noexcept { return dialog_; }
  HWND Control(int id) const;

  // Text of a control of the dialog (WM_GETTEXT).
  std::string ControlText(int id) const;
  // Posts BM_CLICK to a button of the dialog.
  void Click(int id) const;
  // Sends BM_CLICK to a button of the dialog, as a click of the mouse, and
  // waits until the dialog has handled it, a message box has appeared or
  // wait_ms ran out.  Changes nothing else (unlike Sync, which moves the
  // panel's selection).  kMessageBox and kBusy leave the press under way:
  // WaitForPress waits for it again.
  Pressed Press(int id, DWORD wait_ms = kDefaultWaitMs);
  Pressed WaitForPress(DWORD wait_ms = kDefaultWaitMs);
  // Presses the OK button of a message box, waits until the box has gone,
  // then as WaitForPress.
  Pressed DismissMessageBox(const MessageBoxInfo& box, DWORD wait_ms = kDefaultWaitMs);
  // Posts a message to the dialog (or a control) and returns at once.
  void Post(HWND hwnd, UINT message, WPARAM wparam = 0, LPARAM lparam = 0) const;
  // Posts a key press (WM_KEYDOWN, WM_KEYUP) to the window that has the
  // installer's keyboard focus, as the dialog manager would receive it.
  void PressKey(UINT virtual_key) const;
  // Returns once the dialog's thread has handled everything posted to it
  // so far (posts a selection change of the progress panel behind it and
  // waits until the panel shows it; the panel's selection is changed).
  void Sync() const;

  // A visible #32770 window of the process other than the dialog.
  std::optional<MessageBoxInfo> FindMessageBox() const;
  MessageBoxInfo WaitForMessageBox(DWORD wait_ms = kDefaultWaitMs) const;

  // The value of an environment variable as the installer process has it
  // now (read from its process environment block); nothing when unset.
  std::optional<std::string> EnvironmentVariable(const std::string& name) const;

  bool IsRunning() const;
  // True when the process ended within wait_ms.
  bool WaitForExit(DWORD wait_ms = kDefaultWaitMs) const;
  DWORD ExitCode() const;

  // Dismisses message boxes, presses the exit button (IDCANCEL) and waits;
  // terminates the process when it does not end.  Returns true when it ended
  // by itself.
  bool Close(DWORD wait_ms = 10000);

 private:
  void JoinPress();

  HANDLE process_ = nullptr;
  std::thread press_;
  std::shared_ptr<std::atomic<bool>> press_done_;
  DWORD process_id_ = 0;
  DWORD thread_id_ = 0;
  HWND dialog_ = nullptr;
};

// Finds the installer dialog of a process: a top-level #32770 window with
// the installer's caption, made by the given thread (0: any thread of the
// process; process ids are reused quickly under Wine, the pair seldom).
HWND FindDialog(DWORD process_id, DWORD thread_id = 0);

}  // namespace deziza::drive
