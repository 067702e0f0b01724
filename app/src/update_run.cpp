#include "app/update_run.hpp"

#include <windows.h>

#include <ctime>
#include <string>

#include "app/refusal_text.hpp"
#include "app/run_summary.hpp"
#include "messages.hpp"
#include "package/carve.hpp"
#include "package/expand.hpp"
#include "platform/file.hpp"
#include "platform/suite_names.hpp"
#include "record/run_record.hpp"
#include "record/update_history.hpp"
#include "script/eudc_library.hpp"
#include "script/script.hpp"

namespace deziza::app {

platform::StepResult GuardSuitePrograms() {
  for (const SuiteProgram& program : SuitePrograms()) {
    if (FindWindowA(program.window_class, nullptr) != nullptr)
      return platform::Refusal{platform::RefusalReason::kSuiteProgramOpen, program.window_class};
  }
  return std::nullopt;
}

bool RunUpdate(platform::Reporter& reporter) {
  // Nothing is loaded and no folder is changed before the guard has passed.
  if (const platform::StepResult refused = GuardSuitePrograms()) {
    reporter.Report(RefusalText(*refused));
    return false;
  }

  script::CEudcLibrary gdi32;
  package::RunFiles files;
  platform::StdioFile script_file;
  std::string target_folder;
  platform::StepResult refused = package::CarvePayload(files);
  if (!refused) refused = package::ExpandArchive();
  if (!refused) refused = script::RunCommandScript(reporter, gdi32, target_folder, script_file);
  if (refused) {
    reporter.Report(RefusalText(*refused));
    gdi32.Release();
    return false;
  }

  // Written while the script file is still open, before anything is removed;
  // a log that cannot be written is told, and the run goes on.
  if (const platform::StepResult not_logged = record::AppendUpdateHistory()) reporter.Report(RefusalText(*not_logged));

  // Clean-up, relative to wherever the script left the current folder; the
  // results are not examined.  For a script that ends in the scratch folder,
  // "commands" is its last file and "../" is the temporary folder.
  script_file.Close();
  DeleteFileA(platform::kScriptFileName);
  SetCurrentDirectoryA("../");
  RemoveDirectoryA(platform::kScratchFolderName);
  gdi32.Release();  // does nothing when a failed eudc switch released it
  if (files.library_written) DeleteFileA(files.library_path.c_str());
  return true;
}

void ReportCompletion(platform::Reporter& reporter, const std::string& panel_text, std::size_t run_began) {
  const std::size_t failures = FailureCount(std::string_view(panel_text).substr(run_began));
  auto ending = [](std::size_t failures) {
    std::string text = failures != 0 ? FailureCountLine(failures) : std::string();
    text += messages::kCompleted;
    text += messages::kPressExit;
    return text;
  };
  // The record holds the panel as it will read at the end.  When it cannot
  // be saved, that is one failure more, told above the count.
  std::string text = ending(failures);
  const record::RunRecordResult saved = record::SaveRunRecord(panel_text + text, std::time(nullptr));
  if (saved.outcome == record::RunRecordOutcome::kNotSaved) {
    reporter.Append(RecordNotSavedLine(saved.path));
    text = ending(failures + 1);
  }
  reporter.Append(text);
  reporter.Refresh();
}

void RecordStoppedRun(platform::Reporter& reporter, const std::string& panel_text) {
  const record::RunRecordResult saved = record::SaveRunRecord(panel_text, std::time(nullptr));
  if (saved.outcome == record::RunRecordOutcome::kNotSaved) reporter.Report(RecordNotSavedLine(saved.path));
}

}  // namespace deziza::app
