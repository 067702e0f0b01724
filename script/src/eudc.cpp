// The eudc command: switches end-user-defined characters on or off through
// the run's GDI32 holder.
#include <windows.h>

#include "messages.hpp"
#include "platform/keyword.hpp"
#include "script/commands.hpp"

namespace deziza::script {

void Eudc(const platform::StringList& tokens, platform::StringList&, ScriptRun& run) {
  const std::string& word = tokens.GetAt(1);
  bool enable;
  if (platform::KeywordEquals(word, "true")) {
    enable = true;
  } else if (platform::KeywordEquals(word, "false")) {
    enable = false;
  } else {
    return;
  }
  if (EnableEudcFunction* enable_eudc = run.eudc.Entry()) {
    if (enable_eudc(enable ? TRUE : FALSE)) return;
    // A switch that failed once is not tried again in this run; the run
    // sees the released holder and does not release it a second time.
    run.eudc.Release();
  }
  run.reporter.Report(enable ? messages::kEudcEnableFailed : messages::kEudcDisableFailed);
}

}  // namespace deziza::script
