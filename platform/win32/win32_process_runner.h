// The converter batches on Windows: a thread of the program runs the lines of a batch file one after
// the other as programs started with CreateProcessW (no command interpreter, no window), every
// process of the batch held in one job object.
#pragma once

#include "platform/platform.h"

#include <map>
#include <memory>

namespace corvane {

class Win32ProcessRunner : public ProcessRunner {
  public:
    Win32ProcessRunner();
    // Ends every batch that still runs (its job ends with this program in any case).
    ~Win32ProcessRunner() override;
    Win32ProcessRunner(const Win32ProcessRunner&) = delete;
    Win32ProcessRunner& operator=(const Win32ProcessRunner&) = delete;

    // Reads the batch file now and returns at once; its converter lines and its end marker line then
    // run on a thread of their own. PxFiles.exe and Complete.exe are taken from the working
    // directory, which is also theirs; Complete is told to write the marker file "Complete.txt"
    // beside the batch file. Each argument reaches its program exactly as the line gives it.
    std::int64_t start_batch(const std::string& batch_file, const std::string& working_directory) override;
    bool is_running(std::int64_t id) override;
    // Ends the batch's job (the converter and everything it started) and waits until the processes
    // are gone, for a short time at most; lines not finished by then stay unfinished.
    void end_batch(std::int64_t id) override;
    // Each line's exit status and the first line of its standard error, as far as the lines have run.
    std::vector<BatchLineOutcome> batch_lines(std::int64_t id) override;

    struct Batch;

  private:
    std::map<std::int64_t, std::unique_ptr<Batch>> m_batches;
    std::int64_t m_next_id = 1;
};

} // namespace corvane
