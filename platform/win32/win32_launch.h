// What a small Windows program needs to start another one and hand it over its console: its own
// arguments and file as UTF-8, the temporary directory, its environment, and a started program with
// the standard handles passed on, waited for, its exit status read.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane::win32 {

// The program's arguments as UTF-8, its own name first (read from the wide command line, so that
// letters beyond the ANSI code page arrive whole).
std::vector<std::string> program_arguments();
// The full path of the running program's file.
std::string own_program_path();
// The user's temporary directory, with a trailing separator.
std::string temporary_directory();
// Sets a variable of this program's environment, which the programs it starts inherit.
bool set_environment(const std::string& name, const std::string& value);

// A program started with this program's standard input, output and error, in no job of this
// program's (it may outlive this program), its windows shown as usual.
class StartedProgram {
  public:
    StartedProgram();
    ~StartedProgram();
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;

    // Starts the program file with the arguments (after its name) in the working directory. False
    // with the reason in `error` when it cannot be started.
    bool start(const std::string& program, const std::vector<std::string>& arguments,
               const std::string& working_directory, std::string& error);
    // Waits up to the time for the program to end; true once it has ended.
    bool wait(double seconds);
    // Its exit status once it has ended; nothing before (or when it cannot be read).
    std::optional<std::uint32_t> exit_status();

  private:
    struct Process;
    std::unique_ptr<Process> m_process;
};

} // namespace corvane::win32
