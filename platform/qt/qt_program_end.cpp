// Ends the program at once, wherever it is called from: no further event runs.
#include "platform/qt/qt_program_end.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace corvane {

void QtProgramEnd::announce_status(int status) {
    const char* path = std::getenv("CORVANESYNC_STATUS_FILE");
    if (!path || !*path) return;
    // Written beside its name and renamed, so that the launcher never reads half a number.
    const std::string temp = std::string(path) + ".tmp";
    {
        std::ofstream file(temp, std::ios::binary | std::ios::trunc);
        file << status << '\n';
        if (!file.flush()) return;
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
}

void QtProgramEnd::end_program(int status) {
    std::fflush(nullptr);
    std::exit(status);
}

} // namespace corvane
