// The system's clock: local date and time of day, and a clock for measuring waits.
#pragma once

#include "platform/platform.h"

namespace corvane {

class SystemClock : public Clock {
public:
    DateTime now() override;
    double seconds_since_midnight() override;
    double monotonic_seconds() override;
};

} // namespace corvane
