// The window's event processing for the program's waits.
#pragma once

#include "platform/platform.h"

namespace corvane {

class QtEventPump : public EventPump {
  public:
    void process_pending() override;
    // Runs a local event loop that a timer ends for the whole milliseconds of the wait, so the wait
    // sleeps between events, then ends it in short steps within a fraction of a millisecond.
    void process_for(double seconds) override;
};

} // namespace corvane
