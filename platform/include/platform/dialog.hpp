// A modal dialog from a dialog template, with virtual handlers.
//
// The dialog procedure stores `this` at WM_INITDIALOG and dispatches to the
// handlers below.  It is the one place where a C++ exception that escapes a
// handler is turned into what the operator sees: a message box owned by the
// dialog, captioned ErrorCaption(), with the exception's own text
//   Error (and FileError, InvalidArgumentError)   stop icon, Error::Text()
//   std::bad_alloc                                exclamation icon, system-modal
//   anything else                                 stop icon, a general text
// after which the dialog carries on.
//
// IDCANCEL (the cancel button, Escape, closing the window) ends the dialog by
// OnCancel(); IDOK does nothing unless a subclass handles it.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace deziza::platform {

// Moves texts between string members and controls (see DoDataExchange).
class DataExchange {
 public:
  DataExchange(HWND dialog, bool save_and_validate)
      : dialog_(dialog), save_(save_and_validate) {}
  // save: the member is taken from the control; otherwise the control gets it.
  bool IsSaving() const noexcept { return save_; }
  void Text(int control_id, std::string& member);

 private:
  HWND dialog_;
  bool save_;
};

class Dialog {
 public:
  explicit Dialog(int template_id) : template_id_(template_id) {}
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;
  virtual ~Dialog() = default;

  // Shows the dialog and returns when it has ended: the value given to
  // EndDialog(), or -1 when the dialog could not be created.
  INT_PTR DoModal(HWND parent = nullptr);
  HWND GetSafeHwnd() const noexcept { return hwnd_; }
  HWND GetDlgItem(int id) const noexcept { return ::GetDlgItem(hwnd_, id); }
  void EndDialog(INT_PTR result) { ::EndDialog(hwnd_, result); }
  // Runs DoDataExchange in the given direction.
  void UpdateData(bool save_and_validate);

 protected:
  // The base exchanges the members towards the controls and returns true
  // (the focus goes to the first tab stop).
  virtual BOOL OnInitDialog();
  virtual void DoDataExchange(DataExchange& dx);
  // Return false to let the system paint.
  virtual bool OnPaint() { return false; }
  virtual HICON OnQueryDragIcon() { return nullptr; }
  // WM_COMMAND; return true when handled.  The base handles IDCANCEL.
  virtual bool OnCommand(int id, int notify_code, HWND control);
  virtual void OnCancel() { EndDialog(IDCANCEL); }
  // Any other message; set handled and return the dialog procedure's result.
  virtual INT_PTR OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled);
  // Caption of the error message box; the base gives the program's file
  // name without folder and extension.
  virtual std::string ErrorCaption() const;

 private:
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  INT_PTR Dispatch(UINT message, WPARAM wparam, LPARAM lparam, bool& handled);
  void ShowError(const char* text, UINT icon_flags) noexcept;

  int template_id_;
  HWND hwnd_ = nullptr;
};

}  // namespace deziza::platform
