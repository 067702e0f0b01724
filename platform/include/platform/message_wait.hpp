// Waiting on the user-interface thread without leaving its windows
// unanswered.
#pragma once

#include <windows.h>

namespace deziza::platform {

// Returns when object is signalled (or cannot be waited for), with no time
// limit.  Meanwhile the thread's messages are dispatched as the dialog loop
// would (a dialog's keys through IsDialogMessage): its windows repaint and
// answer the system, which never counts them as not responding.  What a
// dispatched message may start is the windows' own affair: a dialog that
// must not start or end anything meanwhile refuses it itself.  A WM_QUIT met
// during the wait is posted again when it ends.
void WaitDispatchingMessages(HANDLE object);

}  // namespace deziza::platform
