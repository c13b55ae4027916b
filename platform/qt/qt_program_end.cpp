// Ends the program at once, wherever it is called from: no further event runs.
#include "platform/qt/qt_program_end.h"

#include <cstdio>
#include <cstdlib>

namespace corvane {

void QtProgramEnd::end_program(int status) {
    std::fflush(nullptr);
    std::exit(status);
}

} // namespace corvane
