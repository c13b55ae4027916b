// The converter batches on POSIX systems: a child process runs the lines of a batch file one after
// the other as programs with argument vectors, without a shell and without a window.
#pragma once

#include "platform/platform.h"

#include <map>
#include <set>

namespace corvane {

class PosixProcessRunner : public ProcessRunner {
  public:
    // Reads the batch file now and returns at once; its converter lines and its end marker line then
    // run in a child process. PxFiles and Complete are taken from the working directory; Complete
    // is told to write the marker file "Complete.txt" beside the batch file.
    std::int64_t start_batch(const std::string& batch_file, const std::string& working_directory) override;
    bool is_running(std::int64_t id) override;
    // The batch runs in a process group of its own: the group is sent SIGTERM, then, after a grace
    // time, SIGKILL, and the runner is reaped.
    void end_batch(std::int64_t id) override;
    // Each line's exit status and the first line of its standard error, as the child reports them
    // through a pipe while the batch runs.
    std::vector<BatchLineOutcome> batch_lines(std::int64_t id) override;

  private:
    struct Batch {
        int report = -1; // the reading end of the child's report pipe; -1 once it is drained
        std::vector<BatchLineOutcome> lines;
        std::string pending; // bytes of a report not yet complete
    };
    // Takes in what the child has reported so far; to the end of the reports when the child is gone.
    void read_reports(Batch& batch, bool child_gone);
    std::set<std::int64_t> m_ended;
    std::map<std::int64_t, Batch> m_batches;
};

} // namespace corvane
