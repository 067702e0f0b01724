// The update run: one press of the install button.
//
// RunUpdate does everything up to the clean-up: the running-software guard,
// the GDI32 holder, carving, expansion, the script, the history line, and the
// clean-up after the script.  What ends a completed run on the dialog itself
// (install button disabled, completion texts, caret at the end of the panel)
// is the dialog's, see CDezizaDlg::OnInstallClicked.
//
// Errors thrown by the steps (platform::Error and its kinds, std::bad_alloc)
// are not caught here: they leave the run with everything it holds released
// (files closed, libraries freed), and nothing after the point of failure
// runs.
#pragma once

#include <cstddef>

#include "platform/reporter.hpp"

namespace deziza::app {

// A suite program whose open top-level window blocks a run, with the two
// texts that name it (code page 932).
struct SuiteProgram {
  const char* window_class;
  const char* open_text;   // "【エラー】...が起動しています\r\n処理を続行できません\r\n"
  const char* close_text;  // "...を終了してから再度実行してください\r\n"
};

// The seven, in the order they are looked for.
extern const SuiteProgram kSuitePrograms[7];

// The first program of kSuitePrograms with a top-level window of its class
// (any title, visible or hidden), or null.
const SuiteProgram* FindOpenSuiteProgram();

// Returns true when the script ran to its end and the run has cleaned up;
// false when it stopped early, after reporting why (the install button stays
// enabled and the operator may press it again).
bool RunUpdate(platform::Reporter& reporter);

// The two completion texts, in one report.
void ReportCompletion(platform::Reporter& reporter);

}  // namespace deziza::app
