// The standard error stream and the installation lock of the system built for, under one name each.
#pragma once

#ifdef _WIN32
#include "platform/win32/win32_console.h"

namespace corvane {
using SystemConsole = Win32Console;
using SystemInstanceLock = Win32InstanceLock;
} // namespace corvane
#else
#include "platform/posix/posix_console.h"

namespace corvane {
using SystemConsole = StderrConsole;
using SystemInstanceLock = FlockInstanceLock;
} // namespace corvane
#endif
