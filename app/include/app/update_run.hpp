// The update run: one press of the install button.
//
// RunUpdate does everything up to the clean-up: the running-software guard,
// the GDI32 holder, carving, expansion, the script, the history line, and the
// clean-up after the script.  What ends a completed run on the dialog itself
// (install button disabled, completion texts, caret at the end of the panel)
// is the dialog's, see CDezizaDlg::OnInstallClicked.
//
// Each step returns platform::StepResult; RunUpdate shows a refusal with
// RefusalText (app/refusal_text.hpp) and ends the run there, but for the
// history line's, after which the run goes on.
//
// Errors thrown by the steps (platform::Error and its kinds, std::bad_alloc)
// are not caught here: they leave the run with everything it holds released
// (files closed, libraries freed), and nothing after the point of failure
// runs.
#pragma once

#include "platform/refusal.hpp"
#include "platform/reporter.hpp"

namespace deziza::app {

// The running-software guard: refuses (kSuiteProgramOpen, naming the window
// class) when one of the suite's seven programs has a top-level window of
// its class (any title, visible or hidden); the first in the suite's order
// is named.
[[nodiscard]] platform::StepResult GuardSuitePrograms();

// Returns true when the script ran to its end and the run has cleaned up;
// false when it stopped early, after reporting why (the install button stays
// enabled and the operator may press it again).
bool RunUpdate(platform::Reporter& reporter);

// The two completion texts, in one report.
void ReportCompletion(platform::Reporter& reporter);

}  // namespace deziza::app
