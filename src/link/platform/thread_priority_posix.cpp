// Thread priority on Linux and other POSIX systems. A time-critical thread is what the
// clock measurement and the ISP waits want; ordinary users may not get it, and then the
// thread simply keeps its priority.

#include <pthread.h>
#include <sched.h>

#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#endif

#include "link/platform/platform.h"

namespace slotex::link::platform {

namespace {

// Token layout: low nibble says what was changed, the rest what to put back.
constexpr int kNothing = 0;
constexpr int kScheduler = 1;  // | previous policy << 4 | previous priority << 12
constexpr int kNice = 2;       // | (previous nice + 64) << 4

#ifdef __linux__
id_t threadId() {
  return static_cast<id_t>(syscall(SYS_gettid));
}
#endif

}  // namespace

int raiseThreadPriority() {
  pthread_t self = pthread_self();
  int policy = 0;
  sched_param previous{};
  if (pthread_getschedparam(self, &policy, &previous) == 0 && policy != SCHED_FIFO &&
      policy != SCHED_RR) {
    // The lowest real-time priority already outranks every ordinary thread, without
    // competing with the kernel's own real-time threads.
    sched_param raised{};
    raised.sched_priority = sched_get_priority_min(SCHED_FIFO);
    if (pthread_setschedparam(self, SCHED_FIFO, &raised) == 0) {
      return kScheduler | (policy & 0xFF) << 4 | (previous.sched_priority & 0xFFFF) << 12;
    }
  } else if (policy == SCHED_FIFO || policy == SCHED_RR) {
    return kNothing;  // already real-time
  }
#ifdef __linux__
  // No real-time scheduling for this user: a better nice value is the next best thing,
  // where the limits allow it.
  errno = 0;
  int nice = getpriority(PRIO_PROCESS, threadId());
  if (errno == 0 && nice > -20 && setpriority(PRIO_PROCESS, threadId(), -20) == 0) {
    return kNice | (nice + 64) << 4;
  }
#endif
  return kNothing;
}

void restoreThreadPriority(int token) {
  switch (token & 0xF) {
    case kScheduler: {
      sched_param previous{};
      previous.sched_priority = (token >> 12) & 0xFFFF;
      pthread_setschedparam(pthread_self(), (token >> 4) & 0xFF, &previous);
      break;
    }
#ifdef __linux__
    case kNice:
      setpriority(PRIO_PROCESS, threadId(), ((token >> 4) & 0xFF) - 64);
      break;
#endif
    default:
      break;
  }
}

}  // namespace slotex::link::platform
