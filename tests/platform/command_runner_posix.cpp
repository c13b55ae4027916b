// The tests' command runner on POSIX systems.
#include "tests/platform/command_runner.h"

#include "platform/posix/posix_command_runner.h"

namespace corvane::test {

CommandRunner& command_runner() {
    static PosixCommandRunner runner;
    return runner;
}

} // namespace corvane::test
