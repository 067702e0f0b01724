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

#include <cstddef>
#include <string>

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

// The end of a completed run, in one report: when the run reported
// failures (panel_text from run_began, see FailureCount), the line that
// counts them, then the two completion texts.  The panel's whole text as it
// then reads is saved as the run's record (record/run_record.hpp); when that
// fails, the line that says so comes first (and is counted).
void ReportCompletion(platform::Reporter& reporter, const std::string& panel_text, std::size_t run_began);

// The record of a run that stopped early (a refusal, or a failure whose
// message box comes next): panel_text as it stands.  When it cannot be
// saved, the line that says so is reported.
void RecordStoppedRun(platform::Reporter& reporter, const std::string& panel_text);

}  // namespace deziza::app
