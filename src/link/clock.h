#pragma once
// The time seam. Every protocol wait goes through it, so that the emulated hardware can
// run on a virtual clock (a whole unit copy in seconds) and tell when a wait was too short.

#include <cstdint>

namespace slotex::link {

class Clock {
 public:
  virtual ~Clock() = default;

  // Milliseconds since an arbitrary start; never goes backwards.
  virtual std::uint64_t nowMs() = 0;
  // Microseconds on the same time line, for waits finer than a millisecond.
  virtual std::uint64_t nowUs() = 0;
  virtual void sleepMs(std::uint32_t milliseconds) = 0;
  // The processor's time-stamp counter, or a monotonic count where there is none.
  virtual std::uint64_t readTimeStamp() = 0;

  // Raises the calling thread to time-critical priority (best effort) and returns a token
  // that `restoreThreadPriority` takes to put the previous priority back.
  virtual int raiseThreadPriority() = 0;
  virtual void restoreThreadPriority(int token) = 0;
};

// Raises the priority for the lifetime of the guard.
class PriorityGuard {
 public:
  explicit PriorityGuard(Clock& clock) : clock_(clock), token_(clock.raiseThreadPriority()) {}
  ~PriorityGuard() { clock_.restoreThreadPriority(token_); }
  PriorityGuard(const PriorityGuard&) = delete;
  PriorityGuard& operator=(const PriorityGuard&) = delete;

 private:
  Clock& clock_;
  int token_;
};

}  // namespace slotex::link
