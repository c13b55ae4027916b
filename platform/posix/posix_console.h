// The program's standard error stream, and the lock that keeps one program per installation.
#pragma once

#include "platform/files.h"
#include "platform/platform.h"

namespace corvane {

class StderrConsole : public Console {
  public:
    void error_line(const std::string& line) override;
};

// An exclusive lock on a file of the installation; it lives as long as this object (or the process).
class FlockInstanceLock : public InstanceLock {
  public:
    FlockInstanceLock() = default;
    ~FlockInstanceLock() override;
    FlockInstanceLock(const FlockInstanceLock&) = delete;
    FlockInstanceLock& operator=(const FlockInstanceLock&) = delete;
    bool try_lock(const std::string& lock_file) override;
    // Gives the lock up, as the end of the program does.
    void release() override;

  private:
    files::FileLock m_lock;
    bool m_held = false;
};

} // namespace corvane
