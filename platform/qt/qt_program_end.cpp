// Ends the program at once, wherever it is called from: no further event runs.
#include "platform/qt/qt_program_end.h"

#include "platform/environment.h"
#include "platform/files.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace corvane {

void QtProgramEnd::announce_status(int status) {
    const char* path = environment_value("CORVANESYNC_STATUS_FILE");
    if (!path || !*path) return;
    // Written beside its name and renamed, so that the launcher never reads half a number.
    const std::string temp = std::string(path) + ".tmp";
    files::WriteFile file;
    files::Error error;
    if (!file.open_empty(temp, error) || !file.write(std::to_string(status) + '\n', error) ||
        !file.close(error))
        return;
    files::rename_over(temp, path, error);
}

void QtProgramEnd::end_program(int status) {
    std::fflush(nullptr);
    std::exit(status);
}

} // namespace corvane
