// The command runner of the system the tests are built for, to start the tests' second processes.
#pragma once

#include "platform/platform.h"

namespace corvane::test {

CommandRunner& command_runner();

} // namespace corvane::test
