// Systems without a known place for the processor clock: measure it.

#include "link/platform/platform.h"

namespace slotex::link::platform {

CpuClockReading readCpuClock() {
  return {CpuClockReading::Kind::Unreadable, 0};
}

}  // namespace slotex::link::platform
