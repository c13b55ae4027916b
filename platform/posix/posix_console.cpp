// Standard error lines and the installation lock on POSIX systems.
#include "platform/posix/posix_console.h"

#include "app/app_error.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace corvane {

void StderrConsole::error_line(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

FlockInstanceLock::~FlockInstanceLock() { release(); }

void FlockInstanceLock::release() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

bool FlockInstanceLock::try_lock(const std::string& lock_file) {
    if (m_fd >= 0) return true;
    int fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) fd = ::open(lock_file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw AppError(err::PathFileAccess, "Path/File access error: cannot open the lock file " + lock_file +
                                                ": " + std::strerror(errno));
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            m_fd = fd;
            return true;
        }
        if (errno == EINTR) continue;
        int e = errno;
        ::close(fd);
        if (e == EWOULDBLOCK) return false;
        throw AppError(err::PathFileAccess,
                       "Path/File access error: cannot lock " + lock_file + ": " + std::strerror(e));
    }
}

} // namespace corvane
