// What a step of the update run declined to do, and what it names: the one
// shape every step returns (std::optional<Refusal>, empty when the step
// passed).  The step reports nothing itself; app/ renders the refusal into
// the operator's text (app::RefusalText) and decides whether the run goes
// on.  A failure of the machine is thrown instead (platform/errors.hpp).
// Platform-free.
#pragma once

#include <optional>
#include <string>

namespace deziza::platform {

enum class RefusalReason {
  kSuiteProgramOpen,     // subject: the window class of the open suite program
  kNotPacked,            // the installer carries no package trailer
  kDamagedPackage,       // the trailer points where no archive or library can be
  kExpanderUnavailable,  // the carved file is no LHA archive, or uses a method the expander lacks
  kDamagedMember,        // subject: the member that is truncated or fails its CRC
  kUnsafeMember,         // subject: the member that would land outside the scratch folder
  kCannotWrite,          // subject: the member or folder that could not be written
  kScriptNotOpened,      // subject: the script's file name
  kHistoryNotWritten,    // subject: the log's path; the run goes on
};

struct Refusal {
  RefusalReason reason;
  std::string subject;  // code page 932; empty where the text names nothing
};

// What a step returns: nothing when it passed.
using StepResult = std::optional<Refusal>;

}  // namespace deziza::platform
