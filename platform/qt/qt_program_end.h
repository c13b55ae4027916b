// Ends the program at once, wherever it is called from.
#pragma once

#include "platform/platform.h"

namespace corvane {

class QtProgramEnd : public ProgramEnd {
public:
    [[noreturn]] void end_program(int status) override;
    // Written into the file that CORVANESYNC_STATUS_FILE names (the launcher's), when it is set.
    void announce_status(int status) override;
};

} // namespace corvane
