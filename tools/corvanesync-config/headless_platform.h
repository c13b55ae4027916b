// The platform parts of a program without a window: message boxes kept as lines for the terminal,
// waits that sleep, no web browser, and an end that is an exit.
#pragma once

#include "platform/platform.h"

#include <string>
#include <vector>

namespace corvane::config {

// The boxes the window object would show, kept in order, each answered as if closed: the command
// tells them on its terminal.
class KeptBoxes : public Dialogs {
  public:
    struct Box {
        std::string text; // with its line ends as "\n"
        std::string title;
        Icon icon = Icon::None;
    };
    Answer message_box(const std::string& text, const std::string& title, Buttons buttons,
                       Icon icon) override;
    std::optional<std::string> choose_directory(const std::string& title, const std::string& start) override;
    std::vector<Box> boxes;
};

class SleepingEvents : public EventPump {
  public:
    void process_pending() override {}
    void process_for(double seconds) override;
};

class NoUrls : public UrlOpener {
  public:
    void open_url(const std::string&) override {}
    void open_path(const std::string&) override {}
};

class ExitProgramEnd : public ProgramEnd {
  public:
    [[noreturn]] void end_program(int status) override;
};

// No process is started from a command that only sets up.
class NoProcesses : public ProcessRunner {
  public:
    std::int64_t start_batch(const std::string& batch_file, const std::string& working_directory) override;
    bool is_running(std::int64_t) override { return false; }
    void end_batch(std::int64_t) override {}
    std::vector<BatchLineOutcome> batch_lines(std::int64_t) override { return {}; }
};

} // namespace corvane::config
