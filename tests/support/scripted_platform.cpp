// Scripted platform implementations for tests.
#include "tests/support/scripted_platform.h"

#include <cmath>
#include <cstdio>

namespace corvane::test {

// Stands in for dialogs, clock, events, formats, secrets and processes so that tests run
// unattended and repeatably. Requests are recorded, dialog answers come from queues the test
// fills, and hooks let a test act in the middle of a call. The clock moves only through set and
// advance, and timed event calls drive advance, so a wait can end without real delay. TestPlatform
// ties the parts together into one Platform.
Answer ScriptedDialogs::message_box(const std::string& text, const std::string& title, Buttons buttons, Icon icon) {
    boxes.push_back({text, title, buttons, icon});
    // The hook runs before the queue is read, so it can still add the answer for this very box.
    if (while_open) while_open(boxes.back());
    if (!answers.empty()) {
        Answer a = answers.front();
        answers.pop_front();
        return a;
    }
    return answer_when_closed(buttons);
}

std::optional<std::string> ScriptedDialogs::choose_directory(const std::string& title, const std::string& start) {
    directory_requests.push_back({title, start});
    if (directories.empty()) return std::nullopt;
    auto d = directories.front();
    directories.pop_front();
    return d;
}

namespace {
// Days from 2000-01-01 for a civil date, and back (proleptic Gregorian).
long long days_from_civil(int y, int m, int d) {
    // Years are counted from March so that a leap day falls at the end: January and February
    // belong to the year before.
    y -= m <= 2;
    long long era = (y >= 0 ? y : y - 399) / 400;
    long long yoe = y - era * 400;
    long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 days lead from 0000-03-01 to 1970-01-01 and 10957 more to 2000-01-01, which therefore
    // gives 0.
    return era * 146097 + doe - 719468 - 10957;
}
void civil_from_days(long long z, int& y, int& m, int& d) {
    z += 719468 + 10957;
    long long era = (z >= 0 ? z : z - 146096) / 146097;
    long long doe = z - era * 146097;
    long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long long mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}
} // namespace

DateTime ScriptedClock::now() {
    DateTime t;
    civil_from_days(m_days, t.year, t.month, t.day);
    // The fraction is dropped: 75907.5 seconds gives 21:05:07.
    int whole = static_cast<int>(std::floor(m_seconds));
    t.hour = whole / 3600;
    t.minute = whole / 60 % 60;
    t.second = whole % 60;
    return t;
}

double ScriptedClock::seconds_since_midnight() { return m_seconds; }

void ScriptedClock::set(const DateTime& t, double fraction) {
    // m_monotonic is left alone, so setting the date does not shift waits measured on it.
    m_days = days_from_civil(t.year, t.month, t.day);
    m_seconds = t.hour * 3600.0 + t.minute * 60.0 + t.second + fraction;
}

void ScriptedClock::advance(double seconds) {
    // A wait always moves the clock: a remainder below its resolution would otherwise never run out.
    double next = m_monotonic + seconds;
    if (seconds > 0 && next == m_monotonic) next = std::nextafter(m_monotonic, m_monotonic + 1);
    m_monotonic = next;
    m_seconds += seconds;
    // Each midnight passed moves the date on: 86399 seconds advanced by 2 gives second 1 of the
    // next day.
    while (m_seconds >= 86400) {
        m_seconds -= 86400;
        ++m_days;
    }
}

void ScriptedEvents::process_pending() {
    ++pending_calls;
    if (on_events) on_events();
}

void ScriptedEvents::process_for(double seconds) {
    ++timed_calls;
    // A long wait moves the clock by one step at most, so the caller has to loop, and on_events
    // gets its turn after each step.
    m_clock.advance(seconds < step_seconds ? seconds : step_seconds);
    if (on_events) on_events();
}

std::string FixedFormats::time_of_day(const DateTime& t) {
    // Hours 0 and 12 both show as 12, and 13 shows as 1.
    int hour12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%d:%02d:%02d %s", hour12, t.minute, t.second, t.hour < 12 ? "AM" : "PM");
    return buffer;
}

std::string FixedFormats::short_date(const DateTime& t) {
    return std::to_string(t.month) + "/" + std::to_string(t.day) + "/" + std::to_string(t.year);
}

std::string FixedFormats::fixed_two_decimals(double value) {
    char buffer[64];
    // The sign is taken off here and put back at the end, so that it does not count as a digit in
    // the grouping: -1234.5 becomes "1234.50" and then "-1,234.50".
    std::snprintf(buffer, sizeof buffer, "%.2f", std::fabs(value));
    std::string digits = buffer;
    std::string whole = digits.substr(0, digits.find('.'));
    std::string grouped;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        // A comma goes in where the digits left are a multiple of three: "1234567" gets one before
        // the 2 and one before the 5.
        if (i > 0 && (whole.size() - i) % 3 == 0) grouped += ',';
        grouped += whole[i];
    }
    return (value < 0 ? "-" : "") + grouped + digits.substr(digits.find('.'));
}

std::string ScriptedSecrets::protect(const std::string& secret) {
    static const char* hex = "0123456789abcdef";
    std::string out = "scripted:";
    for (unsigned char c : secret) {
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

bool ScriptedSecrets::is_protected(const std::string& stored) { return stored.rfind("scripted:", 0) == 0; }

std::optional<std::string> ScriptedSecrets::unprotect(const std::string& stored) {
    if (!is_protected(stored)) return std::nullopt;
    // Like the real protector, a damaged value opens to nothing.
    const std::string hex = stored.substr(9);
    // protect writes two digits for each byte, so an odd length cannot be its work.
    if (hex.size() % 2) return std::nullopt;
    // Only lower-case hex digits count, as protect writes them; other characters give -1 and the
    // whole value is refused.
    auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        const int high = digit(hex[i]), low = digit(hex[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
    }
    return out;
}

std::int64_t ScriptedProcesses::start_batch(const std::string& batch_file, const std::string& working_directory) {
    started.push_back({batch_file, working_directory});
    if (on_start) on_start(started.back());
    // The id is the batch's place in started, counted from 1, so a test can fill lines for id 1
    // before the first start.
    return static_cast<std::int64_t>(started.size());
}

// One flag answers for every id; a test clears it to let waiting code see its batch as finished.
bool ScriptedProcesses::is_running(std::int64_t) { return keep_running; }

std::vector<BatchLineOutcome> ScriptedProcesses::batch_lines(std::int64_t id) {
    // Looking up with find adds no entry for an unknown id, as the [] operator would.
    auto found = lines.find(id);
    return found == lines.end() ? std::vector<BatchLineOutcome>{} : found->second;
}

// The platform member is declared last in the struct, so the parts it is built from already exist
// here.
TestPlatform::TestPlatform()
    : platform{dialogs, events, clock, formats, secrets, http, processes, urls, ending, console, lock} {
    clock.set({2012, 11, 3, 21, 5, 7});
    platform.notifier = &notifier;
}

} // namespace corvane::test
