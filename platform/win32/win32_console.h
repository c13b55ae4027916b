// The program's standard error stream on Windows, and the lock that keeps one program per
// installation.
#pragma once

#include "platform/files.h"
#include "platform/platform.h"

namespace corvane {

// Lines in UTF-8 on standard error: written as UTF-16 text to a console (WriteConsoleW), so that
// the console shows every letter whatever its code page, and as UTF-8 bytes to a pipe or a file.
class Win32Console : public Console {
  public:
    void error_line(const std::string& line) override;
};

// An exclusive lock (LockFileEx) on a file of the installation; it lives as long as this object (or
// the process).
class Win32InstanceLock : public InstanceLock {
  public:
    Win32InstanceLock() = default;
    ~Win32InstanceLock() override;
    Win32InstanceLock(const Win32InstanceLock&) = delete;
    Win32InstanceLock& operator=(const Win32InstanceLock&) = delete;
    bool try_lock(const std::string& lock_file) override;
    // Gives the lock up, as the end of the program does.
    void release() override;

  private:
    files::FileLock m_lock;
    bool m_held = false;
};

} // namespace corvane
