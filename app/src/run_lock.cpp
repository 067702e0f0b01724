/*
 * Tries the run's named mutex without waiting and keeps it until the RunLock is destroyed; the
 * probe only opens and closes it.
 */
#include "app/run_lock.hpp"

namespace deziza::app {

bool RunInProgress() {
  HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, kRunLockName);
  if (mutex != nullptr) {
    CloseHandle(mutex);
    return true;
  }
  return GetLastError() == ERROR_ACCESS_DENIED;
}

RunLock::~RunLock() {
  if (mutex_ == nullptr) return;
  ReleaseMutex(mutex_);
  CloseHandle(mutex_);
}

bool RunLock::Acquire() {
  HANDLE mutex = CreateMutexA(nullptr, FALSE, kRunLockName);
  if (mutex == nullptr) return GetLastError() != ERROR_ACCESS_DENIED;
  const DWORD waited = WaitForSingleObject(mutex, 0);
  // WAIT_ABANDONED also gives ownership, so a holder that died without releasing does not block
  // this run.
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    CloseHandle(mutex);
    return false;
  }
  mutex_ = mutex;
  return true;
}

}  // namespace deziza::app
