// The dialog base.
#include "platform/dialog.hpp"

#include <exception>
#include <new>

#include "messages.hpp"
#include "platform/errors.hpp"
#include "platform/win32.hpp"

namespace deziza::platform {

// With save_ set the control's text goes into member, otherwise member goes into the control.
void DataExchange::Text(int control_id, std::string& member) {
  HWND control = ::GetDlgItem(dialog_, control_id);
  if (save_) {
    int length = GetWindowTextLengthA(control);
    // One byte more than the length, for the terminator GetWindowTextA writes. The reported length
    // can exceed the real one, so the resize below cuts the string to the bytes copied.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    int got = GetWindowTextA(control, text.data(), length + 1);
    text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    member = std::move(text);
  } else {
    SetWindowTextA(control, member.c_str());
  }
}

INT_PTR Dialog::DoModal(HWND parent) {
  // The this pointer travels as the init parameter and comes back as the lparam of WM_INITDIALOG.
  // The call returns only when the dialog has ended, so a Dialog on the caller's stack outlives
  // its window.
  return DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(template_id_), parent,
                         &Dialog::DialogProc, reinterpret_cast<LPARAM>(this));
}

void Dialog::UpdateData(bool save_and_validate) {
  DataExchange dx(hwnd_, save_and_validate);
  DoDataExchange(dx);
}

BOOL Dialog::OnInitDialog() {
  UpdateData(false);
  return TRUE;
}

void Dialog::DoDataExchange(DataExchange&) {}

bool Dialog::OnCommand(int id, int, HWND) {
  if (id == IDCANCEL) {
    OnCancel();
    return true;
  }
  return false;
}

INT_PTR Dialog::OnMessage(UINT, WPARAM, LPARAM, bool& handled) {
  handled = false;
  return 0;
}

std::string Dialog::ErrorCaption() const { return ModuleBaseName(); }

// Sets handled first, so that WM_INITDIALOG and WM_QUERYDRAGICON count as handled; the command and
// paint cases replace it with their handler's answer, and OnMessage receives it by reference.
INT_PTR Dialog::Dispatch(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) {
  handled = true;
  switch (message) {
    case WM_INITDIALOG:
      return OnInitDialog();
    case WM_COMMAND:
      handled = OnCommand(LOWORD(wparam), HIWORD(wparam), reinterpret_cast<HWND>(lparam));
      return handled;
    case WM_PAINT:
      handled = OnPaint();
      return handled;
    case WM_QUERYDRAGICON:
      return reinterpret_cast<INT_PTR>(OnQueryDragIcon());
    default:
      return OnMessage(message, wparam, lparam, handled);
  }
}

void Dialog::ShowError(const char* text, UINT icon_flags) noexcept {
  std::string caption;
  try {
    caption = ErrorCaption();
  } catch (...) {
    // No memory for the caption: the box goes without one.
  }
  MessageBoxA(hwnd_, text, caption.empty() ? nullptr : caption.c_str(), MB_OK | icon_flags);
}

INT_PTR CALLBACK Dialog::DialogProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  Dialog* self;
  if (message == WM_INITDIALOG) {
    self = reinterpret_cast<Dialog*>(lparam);
    self->hwnd_ = hwnd;
    // Later messages do not carry the pointer, so it is kept in the window's DWLP_USER slot.
    SetWindowLongPtrA(hwnd, DWLP_USER, lparam);
  } else {
    self = reinterpret_cast<Dialog*>(GetWindowLongPtrA(hwnd, DWLP_USER));
    // Some messages, WM_SETFONT among them, arrive before WM_INITDIALOG, while the slot is still
    // zero; they get the default handling.
    if (!self) return FALSE;
  }
  bool handled = false;
  INT_PTR result = 0;
  // No exception may unwind into the system's code: they all end here.
  try {
    result = self->Dispatch(message, wparam, lparam, handled);
  } catch (const Error& e) {
    self->ShowError(e.Text(), MB_ICONSTOP);
    handled = true;
    // An error during WM_INITDIALOG still answers TRUE, which leaves the first focus to the
    // system; for other messages the result is 0. The dialog stays open either way.
    result = message == WM_INITDIALOG;
  } catch (const std::bad_alloc&) {
    self->ShowError(messages::kOutOfMemory, MB_ICONEXCLAMATION | MB_SYSTEMMODAL);
    handled = true;
    result = message == WM_INITDIALOG;
  } catch (...) {
    self->ShowError(messages::kUnexpectedError, MB_ICONSTOP);
    handled = true;
    result = message == WM_INITDIALOG;
  }
  // The last message a window receives; the handle is dropped only after the message was
  // dispatched.
  if (message == WM_NCDESTROY) self->hwnd_ = nullptr;
  if (!handled) return FALSE;
  // For the messages listed the system reads the dialog procedure's own return value. For others
  // it reads DWLP_MSGRESULT, and TRUE only says that the message was handled.
  switch (message) {
    case WM_INITDIALOG:
    case WM_QUERYDRAGICON:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
      return result;
    default:
      SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, result);
      return TRUE;
  }
}

}  // namespace deziza::platform
