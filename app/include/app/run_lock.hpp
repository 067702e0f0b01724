// One update run at a time on the machine.  Two installers share the
// temporary folder's "temp.lzh" and "Duverev" (and the folders they update),
// so a run holds the named mutex kRunLockName, in the global namespace that
// every session of the machine sees, from the press of the install button to
// the run's end.  A second installer asks at start-up (RunInProgress) and
// again at its own press (RunLock::Acquire), and refuses while a run holds it.
#pragma once

#include <windows.h>

namespace deziza::app {

inline constexpr const char* kRunLockName = "Global\\Voriv32UpdateRun";

// True while another process's run holds the lock: the mutex exists (only a
// run has it open), or it exists and this user may not open it (another
// user's run).  Opens nothing that stays open.
bool RunInProgress();

class RunLock {
 public:
  RunLock() = default;
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;
  // Releases the lock when held.
  ~RunLock();

  // Takes the lock; false when another run holds it (or another user's,
  // which this user may not open).  When the system gives no named mutex at
  // all, the run goes on without one (true).
  [[nodiscard]] bool Acquire();

 private:
  HANDLE mutex_ = nullptr;
};

}  // namespace deziza::app
