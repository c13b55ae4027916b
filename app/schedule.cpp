// Schedules as systemd user units or crontab lines; every outside program's exit status is read.
#include "app/schedule.h"

#include "app/app_error.h"
#include "app/number_text.h"
#include "app/text_files.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace corvane {

namespace fs = std::filesystem;

namespace {

// Keeps unattended runs of download lists 1 to 9 scheduled, as a systemd service and timer pair or
// as a crontab line. Adding checks the given texts, builds a ScheduleEntry and writes it out.
// Removing and listing find schedules again by the launcher's path, in the ExecStart line or in
// the marker that ends a cron line, so the code that writes these and the code that matches them
// must stay in step. Failures of outside programs become a status and message lines in
// ScheduleResult: 2 for a bad argument, 1 for a failed or refused operation. Weekdays count from
// Monday as 0.
const char* const kDayNames[7] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
const char* const kFullDayNames[7] = {"monday", "tuesday",  "wednesday", "thursday",
                                      "friday", "saturday", "sunday"};

// Takes the short or the full English name in either case: "wed" and "Wednesday" both give 2. An
// empty name matches nothing.
std::optional<int> day_index(const std::string& name) {
    std::string n = to_lower(name);
    for (int i = 0; i < 7; ++i)
        if (n == to_lower(kDayNames[i]) || n == kFullDayNames[i]) return i;
    return std::nullopt;
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    // getline reports no empty part after a final separator, so it is added here. "Mon," becomes
    // "Mon" and "", and parse_week_days then rejects the text instead of ignoring the stray comma.
    if (!text.empty() && text.back() == separator) parts.emplace_back();
    return parts;
}

std::vector<std::string> text_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// A file that is missing or can't be opened reads as an empty text, not as an error; unit_is_ours
// and entries then simply find no line in it.
std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// An argument of an ExecStart line: in double quotes, with systemd's specifiers and variables kept
// literal.
std::string unit_argument(const std::string& text) {
    // The backslash and the quote are escaped with a backslash, while "%" and "$" are doubled:
    // a$b%c becomes "a$$b%%c".
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        if (c == '%') out += '%';
        if (c == '$') out += '$';
        out += c;
    }
    return out + "\"";
}

// Text of a crontab command: cron turns "%" into a line break unless it is escaped.
std::string cron_escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '%') out += '\\';
        out += c;
    }
    return out;
}

// Inside single quotes the shell takes everything literally except the quote itself, so each one
// closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string shell_quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Exactly one digit is accepted, so "0", "12", "+1" and " 1" are all refused.
std::optional<int> list_number(const std::string& text) {
    if (text.size() != 1 || text[0] < '1' || text[0] > '9') return std::nullopt;
    return text[0] - '0';
}

void write_unit(const std::string& path, const std::string& text) {
    AtomicTextFile file(path);
    file.write(text);
    file.commit();
}

// The arguments are joined for display only and are not quoted; the commands themselves are run
// from the vector.
std::string command_text(const std::vector<std::string>& arguments) {
    std::string text;
    for (const std::string& a : arguments) {
        if (!text.empty()) text += ' ';
        text += a;
    }
    return text;
}

} // namespace

// Reads a comma-separated list of days and ranges into a bit set, with Monday as bit 0.
// "Mon..Wed,Fri" gives 1 + 2 + 4 + 16 = 23. One bad item makes the whole text invalid.
std::optional<WeekDays> parse_week_days(const std::string& text) {
    if (text.empty()) return std::nullopt;
    WeekDays days = 0;
    for (const std::string& item : split(text, ',')) {
        std::size_t range = item.find("..");
        if (range == std::string::npos) {
            std::optional<int> day = day_index(item);
            if (!day) return std::nullopt;
            days |= 1u << *day;
            continue;
        }
        std::optional<int> from = day_index(item.substr(0, range));
        std::optional<int> to = day_index(item.substr(range + 2));
        // A range must run forward within the week from Monday to Sunday: "Sat..Mon" would be 5 to
        // 0 and is refused, while "Mon..Mon" is a single day.
        if (!from || !to || *from > *to) return std::nullopt;
        for (int d = *from; d <= *to; ++d)
            days |= 1u << d;
    }
    return days;
}

// The inverse of parse_week_days, which entries uses to read this text back from the timer file.
// An empty set gives an empty text.
std::string week_days_text(WeekDays days) {
    std::string text;
    for (int d = 0; d < 7;) {
        if (!(days & (1u << d))) {
            ++d;
            continue;
        }
        int end = d;
        while (end + 1 < 7 && (days & (1u << (end + 1))))
            ++end;
        if (!text.empty()) text += ',';
        // Three or more days in a row become a range, two are listed singly: bits 0, 1, 2 and 4
        // give "Mon..Wed,Fri", bits 5 and 6 give "Sat,Sun".
        if (end - d >= 2) {
            text += std::string(kDayNames[d]) + ".." + kDayNames[end];
        } else {
            text += kDayNames[d];
            if (end > d) text += std::string(",") + kDayNames[end];
        }
        d = end + 1;
    }
    return text;
}

std::optional<std::pair<int, int>> parse_time_of_day(const std::string& text) {
    std::size_t colon = text.find(':');
    // The hour may have one or two digits, the minute must have two: "7:05" passes with the colon
    // at 1 and a length of 4, "07:5" does not.
    if (colon == std::string::npos || colon == 0 || colon > 2 || text.size() != colon + 3)
        return std::nullopt;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (i != colon && !std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    int hour = std::atoi(text.substr(0, colon).c_str());
    int minute = std::atoi(text.substr(colon + 1).c_str());
    if (hour > 23 || minute > 59) return std::nullopt;
    return std::make_pair(hour, minute);
}

// Tries the entry's time on each day from today on and returns the first one that is later than
// the given moment and falls on a chosen day; 0 when no day is chosen.
std::time_t next_run(const ScheduleEntry& entry, std::time_t after) {
    std::tm now{};
    localtime_r(&after, &now);
    // Offset 7 is needed for a weekly run whose time has passed today: on a Wednesday at 12:00, a
    // run set for Wednesdays at 10:00 is next due in seven days.
    for (int offset = 0; offset <= 7; ++offset) {
        std::tm day = now;
        day.tm_mday += offset;
        day.tm_hour = entry.hour;
        day.tm_min = entry.minute;
        day.tm_sec = 0;
        // With -1 mktime works out for itself whether summer time applies on that day, which may
        // differ from today. It also carries an overlong day number into the next month and fills
        // in tm_wday, read below.
        day.tm_isdst = -1;
        std::time_t candidate = std::mktime(&day);
        // tm_wday counts from Sunday as 0, so Sunday gives (0 + 6) % 7 = 6 and Monday (1 + 6) % 7
        // = 0.
        int weekday = (day.tm_wday + 6) % 7; // Monday 0
        if (candidate > after && (entry.days & (1u << weekday))) return candidate;
    }
    return 0;
}

std::string next_run_text(const ScheduleEntry& entry, std::time_t after) {
    std::time_t next = next_run(entry, after);
    if (next == 0) return "";
    std::tm t{};
    localtime_r(&next, &t);
    char buffer[40];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M", &t);
    return std::string(kDayNames[(t.tm_wday + 6) % 7]) + " " + buffer;
}

Scheduler::Scheduler(CommandRunner& commands, std::string launcher, std::string unit_directory)
    : m_commands(commands), m_launcher(std::move(launcher)),
      m_unit_directory(with_trailing_separator(unit_directory)) {}

std::string Scheduler::default_unit_directory() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // Only an absolute path is taken from the variable; unset, empty or relative values fall back
    // to the directory under HOME.
    if (config && *config == '/') return std::string(config) + "/systemd/user/";
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.config/systemd/user/";
}

// The ExecStart line must stay exactly as unit_is_ours builds it, or an existing schedule is no
// longer recognised as this installation's.
std::string Scheduler::service_text(int list) const {
    return "[Unit]\nDescription=CorvaneSync unattended run of download list " + std::to_string(list) +
           "\n\n[Service]\nType=oneshot\n"
           // A box the run leaves open stays when the launcher has ended with the run's status.
           "KillMode=process\nExecStart=" + unit_argument(m_launcher) + " " +
           std::to_string(list) + "\n";
}

// entries reads the OnCalendar value back by splitting it at its first blank, so the days must
// stay free of blanks and come before the time, as in "Mon..Fri 07:30".
std::string Scheduler::timer_text(const ScheduleEntry& entry) const {
    char time[8];
    std::snprintf(time, sizeof time, "%02d:%02d", entry.hour, entry.minute);
    return "[Unit]\nDescription=CorvaneSync unattended runs of download list " + std::to_string(entry.list) +
           "\n\n[Timer]\nOnCalendar=" + week_days_text(entry.days) + " " + time +
           "\nPersistent=true\n\n[Install]\nWantedBy=timers.target\n";
}

// The marker names the list and the launcher's directory, which keeps the lines of several
// installations in one crontab apart. The shell sees it as a comment, but cron handles "%" before
// the shell does, so the path is escaped here too.
std::string Scheduler::cron_marker(int list) const {
    return "# corvanesync-schedule: list " + std::to_string(list) + " of " +
           cron_escaped(fs::path(m_launcher).parent_path().string());
}

// The marker must end the line; what comes before it may have been edited by hand without the line
// being lost.
bool Scheduler::is_cron_line_of(const std::string& line, int list) const {
    const std::string marker = cron_marker(list);
    return line.size() >= marker.size() &&
           line.compare(line.size() - marker.size(), marker.size(), marker) == 0;
}

std::vector<std::string> Scheduler::lines_without_list(const std::vector<std::string>& lines, int list) const {
    std::vector<std::string> kept;
    for (const std::string& line : lines)
        if (!is_cron_line_of(line, list)) kept.push_back(line);
    return kept;
}

std::string Scheduler::cron_line(const ScheduleEntry& entry) const {
    std::string days;
    // cron counts from Sunday as 0, so Monday, bit 0, becomes 1 and Sunday, bit 6, becomes 7 % 7 =
    // 0. Monday to Friday gives "1,2,3,4,5".
    for (int d = 0; d < 7; ++d)
        if (entry.days & (1u << d)) days += (days.empty() ? "" : ",") + std::to_string((d + 1) % 7);
    // The launcher is quoted for the shell first and escaped for cron second, because cron removes
    // its own escapes before the shell reads the command.
    return std::to_string(entry.minute) + " " + std::to_string(entry.hour) + " * * " + days + " " +
           cron_escaped(shell_quoted(m_launcher)) + " " + std::to_string(entry.list) + " " +
           cron_marker(entry.list);
}

// Either file counts as existing, so a pair of which one half is left over is noticed as well.
bool Scheduler::unit_exists(int list) const {
    std::error_code ec;
    return fs::exists(m_unit_directory + service_name(list), ec) ||
           fs::exists(m_unit_directory + timer_name(list), ec);
}

bool Scheduler::unit_is_ours(int list) const {
    // The whole line is compared, list number included, so a service that starts a launcher in
    // another directory does not match. Without a service file there is no such line and the
    // answer is no.
    const std::string expected = "ExecStart=" + unit_argument(m_launcher) + " " + std::to_string(list);
    for (const std::string& line : text_lines(read_text(m_unit_directory + service_name(list))))
        if (line == expected) return true;
    return false;
}

// Runs one command and returns true when it succeeds. On failure it sets the status and lists the
// commands in later, which the caller fills with this step and those still to come, so that the
// user can finish by hand.
bool Scheduler::systemctl(const std::vector<std::string>& arguments, ScheduleResult& result,
                          const std::vector<std::vector<std::string>>& later) {
    CommandResult run = m_commands.run(arguments);
    if (run.started && run.status == 0) return true;
    result.status = 1;
    std::string why =
        run.started ? "ended with status " + std::to_string(run.status) : "could not be started";
    result.lines.push_back("corvanesync-schedule: no systemd user manager answers (" +
                           command_text(arguments) + " " + why + ")" +
                           (run.errors.empty() ? "" : ": " + text_lines(run.errors).front()));
    result.lines.push_back("Run these commands once the user manager runs:");
    for (const auto& command : later)
        result.lines.push_back("  " + command_text(command));
    return false;
}

// Returns nothing only when the crontab could not be read; a user without one gets an empty list.
// Callers must keep the two apart, since they write the whole crontab back afterwards.
std::optional<std::vector<std::string>> Scheduler::crontab_lines(ScheduleResult& result) {
    CommandResult run = m_commands.run({"crontab", "-l"});
    if (run.started && run.status == 0) return text_lines(run.output);
    // A user without a crontab yet.
    if (run.started && to_lower(run.errors).find("no crontab") != std::string::npos)
        return std::vector<std::string>{};
    result.status = 1;
    result.lines.push_back(
        std::string("corvanesync-schedule: crontab -l ") +
        (run.started ? "ended with status " + std::to_string(run.status) : "could not be started") +
        (run.errors.empty() ? "" : ": " + text_lines(run.errors).front()));
    return std::nullopt;
}

// "crontab -" replaces the user's entire crontab with its input, so the lines passed in must
// include the entries that belong to others.
bool Scheduler::write_crontab(const std::vector<std::string>& lines, ScheduleResult& result) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    CommandResult run = m_commands.run({"crontab", "-"}, text);
    if (run.started && run.status == 0) return true;
    result.status = 1;
    result.lines.push_back(
        std::string("corvanesync-schedule: crontab - ") +
        (run.started ? "ended with status " + std::to_string(run.status) : "could not be started") +
        (run.errors.empty() ? "" : ": " + text_lines(run.errors).front()));
    return false;
}

// All three texts are checked before anything is written, and the first bad one ends the call with
// status 2. Empty days mean Monday to Friday.
ScheduleResult Scheduler::add(const std::string& list_text, const std::string& time,
                              const std::string& days_text, bool cron) {
    ScheduleResult result;
    auto bad = [&](const std::string& line) {
        result.status = 2;
        result.lines.push_back("corvanesync-schedule: " + line);
        return result;
    };
    std::optional<int> list = list_number(list_text);
    if (!list) return bad("'" + list_text + "' is not a list number; N must be a number from 1 to 9");
    std::optional<std::pair<int, int>> at = parse_time_of_day(time);
    if (!at) return bad("'" + time + "' is not a time of day; give it as HH:MM, from 00:00 to 23:59");
    std::optional<WeekDays> days = parse_week_days(days_text.empty() ? "Mon..Fri" : days_text);
    if (!days)
        return bad("'" + days_text +
                   "' is not a set of weekdays; give days as Mon, Tue, Wed, Thu, Fri, Sat, Sun, separated by "
                   "commas, "
                   "ranges as Mon..Fri");
    ScheduleEntry entry{*list, *days, at->first, at->second, cron};

    if (cron) {
        std::optional<std::vector<std::string>> lines = crontab_lines(result);
        // Going on after a failed read would replace the user's crontab with this one line.
        if (!lines) return result;
        // Dropping the list's earlier line first makes adding it again a change of schedule and
        // not a second run.
        std::vector<std::string> kept = lines_without_list(*lines, *list);
        kept.push_back(cron_line(entry));
        if (!write_crontab(kept, result)) return result;
        result.lines.push_back("List " + std::to_string(*list) + " runs " + week_days_text(*days) + " at " +
                               time + " (crontab); next run " + next_run_text(entry, std::time(nullptr)));
        return result;
    }

    // Unit names depend only on the list number, so another installation's files would sit at the
    // same path; they are not overwritten.
    if (unit_exists(*list) && !unit_is_ours(*list)) {
        result.status = 1;
        result.lines.push_back("corvanesync-schedule: " + m_unit_directory + service_name(*list) +
                               " starts another installation's launcher; it is left as it is");
        return result;
    }
    std::error_code ec;
    // The error code is not looked at here: if the directory can't be made, writing the units into
    // it fails and reports the reason.
    fs::create_directories(m_unit_directory, ec);
    try {
        write_unit(m_unit_directory + service_name(*list), service_text(*list));
        write_unit(m_unit_directory + timer_name(*list), timer_text(entry));
    } catch (const AppError& e) {
        result.status = 1;
        result.lines.push_back("corvanesync-schedule: " + e.description());
        return result;
    }
    const std::vector<std::string> reload{"systemctl", "--user", "daemon-reload"};
    const std::vector<std::string> enable{"systemctl", "--user", "enable", "--now", timer_name(*list)};
    // The manager has to reload before it knows the new timer, so enabling comes second. If either
    // step fails, the written files stay in place and the messages name the commands that remain.
    if (!systemctl(reload, result, {reload, enable})) return result;
    if (!systemctl(enable, result, {enable})) return result;
    result.lines.push_back("List " + std::to_string(*list) + " runs " + week_days_text(*days) + " at " +
                           time + " (" + timer_name(*list) + "); next run " +
                           next_run_text(entry, std::time(nullptr)));
    return result;
}

// Looks in both places, since a list may have a timer and a crontab line at once, and a refusal or
// failure on the systemd side does not keep the crontab from being cleaned.
ScheduleResult Scheduler::remove(const std::string& list_text) {
    ScheduleResult result;
    std::optional<int> list = list_number(list_text);
    if (!list) {
        result.status = 2;
        result.lines.push_back("corvanesync-schedule: '" + list_text +
                               "' is not a list number; N must be a number from 1 to 9");
        return result;
    }
    bool found = false;
    if (unit_exists(*list)) {
        if (!unit_is_ours(*list)) {
            result.status = 1;
            result.lines.push_back("corvanesync-schedule: " + m_unit_directory + service_name(*list) +
                                   " starts another installation's launcher; it is left as it is");
        } else {
            found = true;
            const std::vector<std::string> disable{"systemctl", "--user", "disable", "--now",
                                                   timer_name(*list)};
            const std::vector<std::string> reload{"systemctl", "--user", "daemon-reload"};
            // Disabling comes before the files are deleted because systemctl needs the unit to
            // stop it and undo its links. The files go even if that fails; the reload is then only
            // listed for the user and not tried.
            bool disabled = systemctl(disable, result, {disable, reload});
            std::error_code ec;
            fs::remove(m_unit_directory + timer_name(*list), ec);
            fs::remove(m_unit_directory + service_name(*list), ec);
            if (disabled) systemctl(reload, result, {reload});
        }
    }
    // The crontab is asked only where there is one to ask.
    CommandResult probe = m_commands.run({"crontab", "-l"});
    // A crontab program that can't be started is no failure here, as it can hold no schedule; any
    // other trouble is reported by crontab_lines, which asks again.
    if (probe.started) {
        ScheduleResult cron_result;
        std::optional<std::vector<std::string>> lines = crontab_lines(cron_result);
        if (lines) {
            std::vector<std::string> kept = lines_without_list(*lines, *list);
            // The crontab is rewritten only when a line of this list was dropped from it.
            if (kept.size() != lines->size()) {
                found = true;
                write_crontab(kept, cron_result);
            }
        }
        // A clean crontab step must not hide an earlier failure on the systemd side, so the status
        // is only ever replaced by another failure.
        if (cron_result.status != 0) result.status = cron_result.status;
        result.lines.insert(result.lines.end(), cron_result.lines.begin(), cron_result.lines.end());
    }
    if (!found && result.status == 0)
        result.lines.push_back("List " + std::to_string(*list) + " has no schedule of this installation");
    else if (result.status == 0)
        result.lines.push_back("List " + std::to_string(*list) + " is no longer scheduled");
    return result;
}

// Rebuilds the entries from the timer files and the crontab, as no list of schedules is kept
// elsewhere. Units of other installations are skipped, and a crontab that can't be read just adds
// nothing.
std::vector<ScheduleEntry> Scheduler::entries() {
    std::vector<ScheduleEntry> found;
    for (int list = 1; list <= 9; ++list) {
        if (!unit_exists(list) || !unit_is_ours(list)) continue;
        for (const std::string& line : text_lines(read_text(m_unit_directory + timer_name(list)))) {
            if (line.rfind("OnCalendar=", 0) != 0) continue;
            // "OnCalendar=" is 11 characters long. From "Mon..Fri 07:30" the blank at 8 then
            // separates the days from the time; a value that does not parse is passed over.
            std::string value = line.substr(11);
            std::size_t blank = value.find(' ');
            if (blank == std::string::npos) continue;
            std::optional<WeekDays> days = parse_week_days(value.substr(0, blank));
            std::optional<std::pair<int, int>> at = parse_time_of_day(value.substr(blank + 1));
            if (days && at) found.push_back({list, *days, at->first, at->second, false});
        }
    }
    CommandResult run = m_commands.run({"crontab", "-l"});
    if (run.started && run.status == 0) {
        for (const std::string& line : text_lines(run.output)) {
            for (int list = 1; list <= 9; ++list) {
                if (!is_cron_line_of(line, list)) continue;
                std::istringstream in(line);
                std::string minute, hour, dom, month, dow;
                in >> minute >> hour >> dom >> month >> dow;
                WeekDays days = 0;
                for (const std::string& d : split(dow, ',')) {
                    int n = std::atoi(d.c_str());
                    // Turns cron's day into the Monday-based bit: 1 gives 0, and both 0 and 7,
                    // which cron takes as Sunday, give 6.
                    if (n >= 0 && n <= 7) days |= 1u << ((n + 6) % 7);
                }
                found.push_back({list, days, std::atoi(hour.c_str()), std::atoi(minute.c_str()), true});
            }
        }
    }
    // Only the list number is compared, so a list's timer and crontab entries end up side by side,
    // in no fixed order.
    std::sort(found.begin(), found.end(),
              [](const ScheduleEntry& a, const ScheduleEntry& b) { return a.list < b.list; });
    return found;
}

} // namespace corvane
