// Scripted implementations of the platform for tests: dialogs answered from a script and recorded,
// a clock that moves only when told, an event pump that moves that clock, fixed regional formats.
#pragma once

#include "platform/curl/curl_http_client.h"
#include "platform/platform.h"
#include "platform/native_console.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane::test {

struct RecordedBox {
    std::string text;
    std::string title;
    Buttons buttons;
    Icon icon;
};

struct RecordedDirectoryRequest {
    std::string title;
    std::string start_directory;
};

class ScriptedDialogs : public Dialogs {
public:
    Answer message_box(const std::string& text, const std::string& title, Buttons buttons, Icon icon) override;
    std::optional<std::string> choose_directory(const std::string& title, const std::string& start) override;

    // Answers given in turn; without one, an OK box answers OK, a Yes/No box No, a Yes/No/Cancel box Cancel.
    std::deque<Answer> answers;
    // Directories chosen in turn; nothing (or an empty queue) cancels the dialog.
    std::deque<std::optional<std::string>> directories;
    std::vector<RecordedBox> boxes;
    std::vector<RecordedDirectoryRequest> directory_requests;
    // Runs while a box is open (before it is answered).
    std::function<void(const RecordedBox&)> while_open;
    // False as for a program without a display: no box is shown.
    bool shows_boxes = true;
    bool can_show_boxes() override { return shows_boxes; }
};

// Records the lines written on standard error.
class RecordingConsole : public Console {
public:
    void error_line(const std::string& line) override { lines.push_back(line); }
    std::vector<std::string> lines;
};

class ScriptedClock : public Clock {
public:
    DateTime now() override;
    double seconds_since_midnight() override;
    double monotonic_seconds() override { return m_monotonic; }
    void set(const DateTime& t, double fraction = 0);
    void advance(double seconds);

private:
    long long m_days = 0;      // days since 2000-01-01 of the current local date
    double m_seconds = 12 * 3600.0; // seconds since midnight
    double m_monotonic = 1000;
};

class ScriptedEvents : public EventPump {
public:
    explicit ScriptedEvents(ScriptedClock& clock) : m_clock(clock) {}
    void process_pending() override;
    void process_for(double seconds) override;
    // Runs at every call, as pending user input would.
    std::function<void()> on_events;
    int pending_calls = 0;
    int timed_calls = 0;
    // How far the clock moves at most per timed call.
    double step_seconds = 0.05;

private:
    ScriptedClock& m_clock;
};

class FixedFormats : public RegionalFormats {
public:
    std::string time_of_day(const DateTime& t) override;
    std::string short_date(const DateTime& t) override;
    std::string fixed_two_decimals(double value) override;
};

class ScriptedSecrets : public SecretProtector {
public:
    std::string protect(const std::string& secret) override;
    bool is_protected(const std::string& stored) override;
    std::optional<std::string> unprotect(const std::string& stored) override;
};

struct StartedBatch {
    std::string batch_file;
    std::string working_directory;
};

class ScriptedProcesses : public ProcessRunner {
public:
    std::int64_t start_batch(const std::string& batch_file, const std::string& working_directory) override;
    bool is_running(std::int64_t id) override;
    void end_batch(std::int64_t id) override { ended.push_back(id); }
    // The lines given by the script for the batch (by its id), none when the script gives none.
    std::vector<BatchLineOutcome> batch_lines(std::int64_t id) override;
    std::vector<StartedBatch> started;
    std::map<std::int64_t, std::vector<BatchLineOutcome>> lines;
    // The ids of the batches ended, in turn.
    std::vector<std::int64_t> ended;
    // Runs at start, as the batch would.
    std::function<void(const StartedBatch&)> on_start;
    // Whether a started batch still counts as running.
    bool keep_running = true;
};

class RecordingUrlOpener : public UrlOpener {
public:
    void open_url(const std::string& address) override { opened.push_back(address); }
    void open_path(const std::string& path) override { opened_paths.push_back(path); }
    std::vector<std::string> opened;
    std::vector<std::string> opened_paths;
};

// Thrown by the scripted program end; not an std::exception, so no handler of the program takes it.
struct ProgramEnded {};

class ScriptedProgramEnd : public ProgramEnd {
public:
    [[noreturn]] void end_program(int status) override {
        ++ended;
        last_status = status;
        throw ProgramEnded{};
    }
    int ended = 0;
    int last_status = -1;
};

// Records the desktop notifications sent.
class RecordingNotifier : public Notifier {
public:
    struct Sent {
        std::string summary, body;
    };
    bool notify(const std::string& summary, const std::string& body) override {
        sent.push_back({summary, body});
        return true;
    }
    std::vector<Sent> sent;
};

// All of the above, with the real libcurl client.
struct TestPlatform {
    TestPlatform();
    ScriptedDialogs dialogs;
    ScriptedClock clock;
    ScriptedEvents events{clock};
    FixedFormats formats;
    ScriptedSecrets secrets;
    CurlHttpClient http{events};
    ScriptedProcesses processes;
    RecordingUrlOpener urls;
    ScriptedProgramEnd ending;
    RecordingConsole console;
    RecordingNotifier notifier;
    // The real lock: two programs in one test process take it through separate open files.
    SystemInstanceLock lock;
    Platform platform;
};

} // namespace corvane::test
