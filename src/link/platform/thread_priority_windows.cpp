// Thread priority on Windows: time-critical for the calling thread, the previous level
// back afterwards.

#include <windows.h>

#include "link/platform/platform.h"

namespace slotex::link::platform {

int raiseThreadPriority() {
  HANDLE self = GetCurrentThread();
  int previous = GetThreadPriority(self);
  if (previous == THREAD_PRIORITY_ERROR_RETURN) previous = THREAD_PRIORITY_NORMAL;
  SetThreadPriority(self, THREAD_PRIORITY_TIME_CRITICAL);
  return previous;
}

void restoreThreadPriority(int token) {
  SetThreadPriority(GetCurrentThread(), token);
}

}  // namespace slotex::link::platform
