#include "app/update_run.hpp"

#include <windows.h>

#include <string>

#include "messages.hpp"
#include "package/carve.hpp"
#include "package/expand.hpp"
#include "platform/file.hpp"
#include "platform/suite_names.hpp"
#include "record/update_history.hpp"
#include "script/eudc_library.hpp"
#include "script/script.hpp"

namespace deziza::app {

const SuiteProgram* FindOpenSuiteProgram() {
  for (const SuiteProgram& program : kSuitePrograms) {
    if (FindWindowA(program.window_class, nullptr) != nullptr) return &program;
  }
  return nullptr;
}

bool RunUpdate(platform::Reporter& reporter) {
  // Nothing is loaded and no folder is changed before the guard has passed.
  if (const SuiteProgram* open = FindOpenSuiteProgram()) {
    reporter.Append(open->open_text);
    reporter.Append(open->close_text);
    reporter.Refresh();
    return false;
  }

  script::CEudcLibrary gdi32;
  package::RunFiles files;
  if (!package::CarvePayload(reporter, files)) {
    gdi32.Release();
    return false;
  }
  if (!package::ExpandArchive(reporter)) {
    gdi32.Release();
    return false;
  }

  std::string target_folder;
  platform::StdioFile script_file;
  if (!script::RunCommandScript(reporter, gdi32, target_folder, script_file)) {
    gdi32.Release();
    return false;
  }

  // Written while the script file is still open, before anything is removed.
  const record::HistoryResult history = record::AppendUpdateHistory();
  if (history.outcome == record::HistoryOutcome::kNotOpened) {
    std::string text(messages::kHistoryNotWritten);
    text += history.log_path;
    text += "\r\n";
    reporter.Report(text);
  }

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

void ReportCompletion(platform::Reporter& reporter) {
  reporter.Append(messages::kCompleted);
  reporter.Append(messages::kPressExit);
  reporter.Refresh();
}

}  // namespace deziza::app
