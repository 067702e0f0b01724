// How the installer shows a step's refusal to the operator.  Platform-free
// (deziza_app_texts).
#pragma once

#include <string>

#include "platform/refusal.hpp"

namespace deziza::app {

// The refusal's text for the progress panel (code page 932): "【エラー】", what
// was refused with its subject where the text names one, a line break, then
// "処理を続行できません" and a line break when the run ends there, and for an
// open suite program the line asking to end it:
//
//   【エラー】更新ファイルが壊れています->voriv32/LAY/a.lay\r\n処理を続行できません\r\n
//
// A kSuiteProgramOpen names the program whose window class is its subject
// (and the class itself when it is none of the suite's).
std::string RefusalText(const platform::Refusal& refusal);

}  // namespace deziza::app
