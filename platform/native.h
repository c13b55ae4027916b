// The implementations of the platform interfaces for the system built for, under one name each, for
// the program and the tools that put the real platform together.
#pragma once

#include "platform/native_console.h"

#ifdef _WIN32
#include "platform/win32/win32_command_runner.h"
#include "platform/win32/win32_process_runner.h"

namespace corvane {
using SystemProcessRunner = Win32ProcessRunner;
using SystemCommandRunner = Win32CommandRunner;
} // namespace corvane
#else
#include "platform/posix/posix_command_runner.h"
#include "platform/posix/posix_process_runner.h"

namespace corvane {
using SystemProcessRunner = PosixProcessRunner;
using SystemCommandRunner = PosixCommandRunner;
} // namespace corvane
#endif
