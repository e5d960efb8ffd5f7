/*
 * Puts the Clock interface on steady_clock, the thread's sleep, the processor time stamp and the
 * platform's priority calls, which are passed through unchanged.
 */
#include "link/real_clock.h"

#include <thread>

#include "link/platform/platform.h"
#include "link/useful.h"

namespace slotex::link {

// nowMs and nowUs both subtract this start, so readings begin near zero and never run backwards.
RealClock::RealClock() : start_(std::chrono::steady_clock::now()) {}

std::uint64_t RealClock::nowMs() {
  // duration_cast truncates: 1.9 ms after start reads as 1, and 1999 us as 1999.
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - start_)
                                        .count());
}

std::uint64_t RealClock::nowUs() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                        std::chrono::steady_clock::now() - start_)
                                        .count());
}

void RealClock::sleepMs(std::uint32_t milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::uint64_t RealClock::readTimeStamp() {
  return ReadTimeStamp();
}

int RealClock::raiseThreadPriority() {
  return platform::raiseThreadPriority();
}

void RealClock::restoreThreadPriority(int token) {
  platform::restoreThreadPriority(token);
}

}  // namespace slotex::link
