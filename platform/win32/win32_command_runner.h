// Outside programs run to their end on Windows with CreateProcessW: no command interpreter, the
// arguments quoted so that each arrives exactly, standard input given, standard output and standard
// error collected within kCommandOutputLimit, the exit status read, a time limit on the whole run.
#pragma once

#include "platform/platform.h"

namespace corvane {

class Win32CommandRunner : public CommandRunner {
  public:
    // A program that has not ended (with everything it started) after time_limit_seconds is ended,
    // with everything it started; its status is then -1.
    explicit Win32CommandRunner(double time_limit_seconds = 60) : m_time_limit_seconds(time_limit_seconds) {}
    // The first argument names the program: a path as it stands, a bare name searched in the
    // directories of PATH only (".exe" or ".com" added when it has no extension). The program and
    // every process it starts run in a job object that ends with the run.
    CommandResult run(const std::vector<std::string>& arguments, const std::string& input = {}) override;

  private:
    double m_time_limit_seconds;
};

} // namespace corvane
