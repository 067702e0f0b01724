// Keeps the progress panel (a read-only multi-line edit control) equal to the
// progress text without writing the whole text on every report.
//
// The progress text only ever grows at its end.  Writing all of it into the
// control for every report (WM_SETTEXT) costs time in proportion to its
// length, so a script that reports on each of its lines would take time in
// proportion to the square of its length.  Once the control is known to show
// the text up to some point, a report adds just what was appended behind it
// (EM_REPLACESEL at the end) and puts the caret and the view back at the top,
// as a whole-text write leaves them: the operator sees the same panel.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

namespace deziza::app {

class ProgressPanel {
 public:
  // The control now shows text, in full (it was just written or read).
  void Shown(HWND panel, const std::string& text);
  // Brings the control up to text, which has only grown at its end since
  // the control was last known to show it.  Returns false, having changed
  // nothing, when that is not known; the caller then writes the whole text.
  bool ShowAppended(HWND panel, const std::string& text);

 private:
  HWND panel_ = nullptr;   // the control Shown() was told about
  std::size_t shown_ = 0;  // bytes of the text the control shows
  LRESULT lines_ = 0;      // its line count then
};

}  // namespace deziza::app
