// The platform parts of corvanesync-config that have no window behind them.
#include "tools/corvanesync-config/headless_platform.h"

#include "base/app_error.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace corvane::config {

// Each line end becomes one "\n": "a\r\nb\rc" is kept as "a\nb\nc". The answer depends on the
// buttons alone, so the caller does not wait.
Answer KeptBoxes::message_box(const std::string& text, const std::string& title, Buttons buttons, Icon icon) {
    std::string lines;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            lines += '\n';
        } else {
            lines += text[i];
        }
    }
    boxes.push_back({lines, title, icon});
    return answer_when_closed(buttons);
}

// Answers as if no directory was chosen.
std::optional<std::string> KeptBoxes::choose_directory(const std::string&, const std::string&) {
    return std::nullopt;
}

// Zero or a negative time returns at once.
void SleepingEvents::process_for(double seconds) {
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// Does not return, so destructors of the callers' local objects do not run.
void ExitProgramEnd::end_program(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(status);
}

// Throws instead of returning a number, so a caller cannot take the batch for started.
std::int64_t NoProcesses::start_batch(const std::string& batch_file, const std::string&) {
    throw AppError(err::InvalidCall, "corvanesync-config starts no batch (" + batch_file + ")");
}

} // namespace corvane::config
