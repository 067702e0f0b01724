// The eudc command: switches end-user-defined characters on or off through
// the run's GDI32 holder.
#include <windows.h>

#include <optional>

#include "messages.hpp"
#include "script/commands.hpp"
#include "script/line_model.hpp"

namespace deziza::script {

void Eudc(const platform::StringList& tokens, ScriptRun& run) {
  // Other words do nothing.
  const std::optional<bool> switch_to = ReadEudcSwitch(tokens.GetAt(1));
  if (!switch_to) return;
  const bool enable = *switch_to;
  if (EnableEudcFunction* enable_eudc = run.eudc.Entry()) {
    if (enable_eudc(enable ? TRUE : FALSE)) return;
    // A switch that failed once is not tried again in this run; the run
    // sees the released holder and does not release it a second time.
    run.eudc.Release();
  }
  run.reporter.Report(enable ? messages::kEudcEnableFailed : messages::kEudcDisableFailed);
}

}  // namespace deziza::script
