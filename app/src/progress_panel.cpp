#include "app/progress_panel.hpp"

#include <algorithm>

namespace deziza::app {
namespace {

// Past the end of any text: the edit control takes it as the end, whether it
// counts its positions in characters or (an ANSI control on a double-byte
// code page) in bytes.
constexpr WPARAM kEnd = 0x7FFFFFFE;

}  // namespace

void ProgressPanel::Shown(HWND panel, const std::string& text) {
  panel_ = panel;
  shown_ = text.size();
  // No limit on what may be added (the default stops at 32,767 characters).
  SendMessageA(panel, EM_SETLIMITTEXT, 0, 0);
  lines_ = SendMessageA(panel, EM_GETLINECOUNT, 0, 0);
}

bool ProgressPanel::ShowAppended(HWND panel, const std::string& text) {
  if (panel == nullptr || panel != panel_ || text.size() < shown_) return false;
  const char* added = text.c_str() + shown_;
  const std::size_t length = text.size() - shown_;
  // The panel's lines break only at the CR LF pairs of the reports.
  LRESULT lines = lines_;
  for (std::size_t i = std::max<std::size_t>(shown_, 1); i < text.size(); ++i) {
    lines += text[i - 1] == '\r' && text[i] == '\n';
  }
  if (length > 0) {
    SendMessageA(panel, EM_SETSEL, kEnd, kEnd);
    SendMessageA(panel, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(added));
    // A control that did not take all of it (out of memory) is written anew.
    if (SendMessageA(panel, EM_GETLINECOUNT, 0, 0) != lines) {
      panel_ = nullptr;
      return false;
    }
  }
  // Caret and view at the top, as after a whole-text write.
  SendMessageA(panel, EM_SETSEL, 0, 0);
  SendMessageA(panel, EM_SCROLLCARET, 0, 0);
  shown_ = text.size();
  lines_ = lines;
  return true;
}

}  // namespace deziza::app
