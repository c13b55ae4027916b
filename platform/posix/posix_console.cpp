// Standard error lines and the installation lock on POSIX systems.
#include "platform/posix/posix_console.h"

#include "base/app_error.h"

#include <cstdio>

namespace corvane {

// Writes error lines to standard error, flushed at once, and guards an installation with an
// exclusive file lock whose held flag makes repeated tries succeed without reopening the file.
void StderrConsole::error_line(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

FlockInstanceLock::~FlockInstanceLock() { release(); }

void FlockInstanceLock::release() {
    m_lock.release();
    m_held = false;
}

bool FlockInstanceLock::try_lock(const std::string& lock_file) {
    if (m_held) return true;
    files::Error error;
    if (!m_lock.open(lock_file, error))
        throw AppError(err::PathFileAccess, "Path/File access error: cannot open the lock file " + lock_file +
                                                ": " + error.reason);
    if (m_lock.try_lock(files::LockMode::Exclusive, error)) return m_held = true;
    // Closes the file, so a later try starts afresh. A lock held elsewhere is an ordinary false;
    // other failures throw.
    m_lock.release();
    if (error.kind == files::Error::Kind::Held) return false;
    throw AppError(err::PathFileAccess,
                   "Path/File access error: cannot lock " + lock_file + ": " + error.reason);
}

} // namespace corvane
