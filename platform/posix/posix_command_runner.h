// Outside programs run to their end with posix_spawnp: standard input given, standard output and
// standard error collected, the exit status read.
#pragma once

#include "platform/platform.h"

namespace corvane {

class PosixCommandRunner : public CommandRunner {
  public:
    CommandResult run(const std::vector<std::string>& arguments, const std::string& input = {}) override;
};

} // namespace corvane
