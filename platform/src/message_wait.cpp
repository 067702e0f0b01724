/*
 * Waits for a kernel object while the thread's windows go on receiving messages. Any wait result
 * other than arriving messages ends the loop, a failed wait included.
 */
#include "platform/message_wait.hpp"

#include <cstring>

namespace deziza::platform {
namespace {

bool IsDialogWindow(HWND hwnd) {
  char name[8] = {};
  return GetClassNameA(hwnd, name, sizeof name) > 0 && std::strcmp(name, "#32770") == 0;
}

}  // namespace

void WaitDispatchingMessages(HANDLE object) {
  bool quit = false;
  WPARAM quit_code = 0;
  while (MsgWaitForMultipleObjects(1, &object, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        // The quit request is held until the wait is over, then posted again for the caller's
        // message loop.
        quit = true;
        quit_code = msg.wParam;
        continue;
      }
      HWND root = msg.hwnd != nullptr ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
      // Handles dialog keys such as Tab; a message it took is already processed.
      if (root != nullptr && IsDialogWindow(root) && IsDialogMessageA(root, &msg)) continue;
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  if (quit) PostQuitMessage(static_cast<int>(quit_code));
}

}  // namespace deziza::platform
