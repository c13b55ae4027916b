// Interfaces through which the program logic reaches everything outside it: dialogs, the event
// pump, the clock and regional formats, HTTP, processes, secret protection and program end.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvane {

enum class Buttons { OK, YesNo, YesNoCancel };
enum class Icon { None, Information, Question, Exclamation, Critical };
enum class Answer { OK, Yes, No, Cancel };

// What a box closed without one of its buttons answers: OK, No or Cancel.
inline Answer answer_when_closed(Buttons buttons) {
    switch (buttons) {
    case Buttons::OK:
        return Answer::OK;
    case Buttons::YesNo:
        return Answer::No;
    case Buttons::YesNoCancel:
        return Answer::Cancel;
    }
    return Answer::OK;
}

// Modal message boxes and the directory chooser.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    // False when there is no display to show a box on (no one could answer it).
    virtual bool can_show_boxes() { return true; }
    virtual Answer message_box(const std::string& text, const std::string& title, Buttons buttons,
                               Icon icon) = 0;
    // Returns the chosen directory (without a trailing separator), or nothing when cancelled.
    virtual std::optional<std::string> choose_directory(const std::string& title,
                                                        const std::string& start_directory) = 0;
};

// Lets the window process its pending events.
class EventPump {
public:
    virtual ~EventPump() = default;
    // Processes what is pending and returns at once.
    virtual void process_pending() = 0;
    // Processes events as they come for up to the given time, without keeping a core busy.
    virtual void process_for(double seconds) = 0;
};

// Calendar date and time of day, as the local clock shows them.
struct DateTime {
    int year = 2000, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0;
    // The local time's offset from UTC, in minutes (east positive).
    int utc_offset_minutes = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual DateTime now() = 0;
    // Seconds since local midnight, with fractions.
    virtual double seconds_since_midnight() = 0;
    // Seconds on a clock that only moves forward (for measuring waits).
    virtual double monotonic_seconds() = 0;
};

// The system's regional formats.
class RegionalFormats {
public:
    virtual ~RegionalFormats() = default;
    // Time of day as "h:mm:ss AMPM", for example 9:05:07 PM.
    virtual std::string time_of_day(const DateTime& t) = 0;
    // The system's short date format.
    virtual std::string short_date(const DateTime& t) = 0;
    // "###,##0.00": grouped, at least one digit before the point, exactly two decimals.
    virtual std::string fixed_two_decimals(double value) = 0;
};

// Keeps the password unreadable at rest.
class SecretProtector {
public:
    virtual ~SecretProtector() = default;
    // The protected text form of a secret; never contains a comma or a line break.
    virtual std::string protect(const std::string& secret) = 0;
    // True when the stored value is in the protected form (as opposed to clear text).
    virtual bool is_protected(const std::string& stored) = 0;
    // The secret behind a protected value; nothing when it cannot be recovered.
    virtual std::optional<std::string> unprotect(const std::string& stored) = 0;
};

// The program's standard error stream: what an unattended run or a start without a display says.
class Console {
public:
    virtual ~Console() = default;
    virtual void error_line(const std::string& line) = 0;
};

// One program per installation: an exclusive lock on a file, held until the program ends or is
// killed (the system releases it then).
class InstanceLock {
public:
    virtual ~InstanceLock() = default;
    // True when this program now holds the lock on the file (created when missing); false when
    // another program holds it. A file that cannot be opened raises AppError.
    virtual bool try_lock(const std::string& lock_file) = 0;
    // Gives the lock up before the program ends (another program may then take it).
    virtual void release() {}
};

// Runs an outside program (found on PATH, no shell) to its end: what it read, what it wrote. Each
// of its two output streams is kept up to kCommandOutputLimit bytes; the rest is read and dropped.
inline constexpr std::size_t kCommandOutputLimit = 4 * 1024 * 1024;
struct CommandResult {
    bool started = false; // false when the program could not be started (not found, not executable)
    int status = -1;      // its exit status; -1 when it did not end by itself
    std::string output;   // its standard output
    std::string errors;   // its standard error
    bool cut = false;     // true when an output stream was longer than the limit and was cut there
};
class CommandRunner {
public:
    virtual ~CommandRunner() = default;
    virtual CommandResult run(const std::vector<std::string>& arguments, const std::string& input = {}) = 0;
};

// Desktop notifications through the session's notification service.
class Notifier {
public:
    virtual ~Notifier() = default;
    // False when no notification service can be reached (the caller's other channels then stand alone).
    virtual bool notify(const std::string& summary, const std::string& body) = 0;
};

struct HttpRequest {
    std::string url;      // without any user information
    std::string user;     // sent with Basic authentication
    std::string password; // sent with Basic authentication; never logged
    double timeout_seconds = 60;
    // When above 0: how long, from the request's begin, the server may take to start its answer
    // (connecting included); a request that has had no answer byte by then fails as timed out.
    // The time-out above still governs an answer that has begun.
    double first_byte_seconds = 0;
};

struct HttpResponse {
    long status = 0;
    // True when the server framed the body's end (a length header or chunked encoding); false when
    // only the connection's close ended it, so that a cut there cannot be told from the end.
    bool framed = false;
    // The answer's Retry-After header in seconds from now (its seconds form, or its date form
    // counted from the local clock, 0 for a date past); nothing without a readable one.
    std::optional<double> retry_after_seconds;
    // When the first byte of the server's answer came (a transfer begun ahead may have had its
    // answer long before it is waited for).
    std::chrono::steady_clock::time_point answered_at;
};

// GET requests, several of them in flight at once over kept-alive connections. A request accepts a
// gzip or deflate coded answer; the body is handed over decoded, piece by piece as it arrives, while
// any wait of the client runs (a transfer begun ahead receives its body while another is waited
// for). Only the body of an answer with a status from 200 to 299 is handed over: any other is the
// server's page about the status. A sink that raises an exception stops its transfer; wait raises it
// again. Failures to connect, time-outs and transfer errors (a body shorter than its announced length
// included) are raised as AppError by wait; the status, the framing of the body and the Retry-After
// header are returned.
class HttpClient {
public:
    using TransferId = std::uint64_t;
    using BodySink = std::function<void(const char* data, std::size_t size)>;
    virtual ~HttpClient() = default;
    // Starts the request and returns at once.
    virtual TransferId begin(const HttpRequest& request, BodySink on_body) = 0;
    // Runs the transfers in flight until this one has ended, and gives its outcome; the transfer
    // is then gone.
    virtual HttpResponse wait(TransferId id) = 0;
    // Stops the transfer (when it still runs) and forgets it; its sink is called no more.
    virtual void cancel(TransferId id) = 0;
    // Stops and forgets every transfer.
    virtual void cancel_all() = 0;
    // Every transfer in flight whose server has not begun to answer gets at most this long, counted
    // from its begin, for the first byte (as if it had been begun with first_byte_seconds so).
    virtual void limit_first_byte_wait(double seconds) = 0;
    // One request, from its start to its end.
    HttpResponse get(const HttpRequest& request, BodySink on_body) { return wait(begin(request, std::move(on_body))); }
};

// One line of a converter batch, and how it ended.
struct BatchLineOutcome {
    std::string program;                // "PxFiles" or "Complete"
    std::vector<std::string> arguments; // as the line gives them
    bool finished = false;              // the line's program has ended (or could not be started)
    int status = 0;                     // its exit status; 128 + the signal that ended it; 127: not started
    std::string message;                // the first line it wrote on its standard error
};

// Starts outside processes without waiting for them.
class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;
    // Starts the batch file in the given working directory; returns an id for is_running.
    virtual std::int64_t start_batch(const std::string& batch_file, const std::string& working_directory) = 0;
    virtual bool is_running(std::int64_t id) = 0;
    // Ends the batch and every process it started, and returns when they are gone (or, for a
    // process that will not end, after a short time).
    virtual void end_batch(std::int64_t id) = 0;
    // The batch's lines in their order, with what is known of their ends so far: a line that has
    // not finished (still running, never reached, or cut off by end_batch) has finished false.
    virtual std::vector<BatchLineOutcome> batch_lines(std::int64_t id) = 0;
};

// Opens a web address with the system's default handler.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual void open_url(const std::string& address) = 0;
    // Opens a local file or directory with the desktop's own program for it.
    virtual void open_path(const std::string& path) = 0;
};

// Ends the program at once with the given exit status; never returns.
class ProgramEnd {
public:
    virtual ~ProgramEnd() = default;
    [[noreturn]] virtual void end_program(int status) = 0;
    // Tells whoever started the program the status it will end with, before it shows boxes that
    // may wait for a user; nothing when nobody asked.
    virtual void announce_status(int /*status*/) {}
};

struct Platform {
    Dialogs& dialogs;
    EventPump& events;
    Clock& clock;
    RegionalFormats& formats;
    SecretProtector& secrets;
    HttpClient& http;
    ProcessRunner& processes;
    UrlOpener& urls;
    ProgramEnd& ending;
    Console& console;
    InstanceLock& lock;
    // Optional: without one, no desktop notification is sent.
    Notifier* notifier = nullptr;
    // Optional: without one, the window cannot change schedules.
    CommandRunner* commands = nullptr;
};

} // namespace corvane
