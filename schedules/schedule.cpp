// Schedules as systemd user units or crontab lines; every outside program's exit status is read.
// What is written is quoted for its reader: systemd's rules for Environment= and ExecStart=, and
// for a crontab line cron's (a "%" ends the command unless escaped) and then the shell's.
#include "schedules/schedule.h"
#include "schedules/task_scheduler.h"

#include "base/app_error.h"
#include "base/local_time.h"
#include "base/number_text.h"
#include "base/utf8_path.h"
#include "files/text_files.h"
#include "platform/environment.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

namespace corvane {

namespace fs = std::filesystem;

namespace {

// Day 0 is Monday in this file, and day d is bit d of a WeekDays value. The C library and cron
// count from Sunday, so their numbers are converted wherever they come in or go out.
const char* const kDayNames[7] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
// These are written in lower case because day_index lowers only the name it is given before
// comparing with them.
const char* const kFullDayNames[7] = {"monday", "tuesday",  "wednesday", "thursday",
                                      "friday", "saturday", "sunday"};
// A unit file or a timer's state is a few hundred bytes; more is not one of ours.
constexpr std::size_t kUnitFileLimit = 64 * 1024;
// Cron reads at most this many characters of a command and drops the rest without a word.
constexpr std::size_t kCronCommandLimit = 999;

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
    // getline reports no empty part after a trailing separator, so it is added here. "Mon," thus
    // gives "Mon" and "", and the empty part makes parse_week_days refuse the text instead of
    // overlooking the comma.
    if (!text.empty() && text.back() == separator) parts.emplace_back();
    return parts;
}

// A final line break gives no extra empty line, so a crontab split here and joined again by
// write_crontab keeps its lines as they were; only a last line without a break gains one.
std::vector<std::string> text_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// The file's first kUnitFileLimit bytes; empty when it cannot be read.
std::string read_text(const std::string& path) {
    std::string content(kUnitFileLimit, '\0');
    std::size_t got = 0;
    files::ReadFile in;
    files::Error error;
    if (in.open(path, error)) {
        while (got < content.size()) {
            const std::ptrdiff_t n = in.read(content.data() + got, content.size() - got, error);
            // A read may bring fewer bytes than asked for, hence the loop. Zero or a negative
            // count ends it, and what was read until then is kept.
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
    }
    content.resize(got);
    return content;
}

// No value means there was no regular file, which restore_file answers by removing the path. An
// empty file gives an empty string instead and is written back empty.
std::optional<std::string> existing_text(const std::string& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path_of(path), ec)) return std::nullopt;
    return read_text(path);
}

bool has_control_character(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        // Where char is signed, the bytes of a UTF-8 letter are negative and would count as below
        // 0x20; the cast keeps them out of the control characters.
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7f;
    });
}

// The text as a message can show it: control characters as escapes.
std::string shown(const std::string& text) {
    std::string out;
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (u < 0x20 || u == 0x7f) {
            // An escape such as \x1b takes four characters and the terminator, so eight are
            // enough.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", u);
            out += escape;
        } else
            out += c;
    }
    return out;
}

// How systemd reads a unit's word: a comment as it stands, an Environment= assignment with
// specifiers resolved, an ExecStart= command line with specifiers and variables.
enum class UnitReading { Comment, Assignment, CommandLine };

// One word of a unit's line, in double quotes: backslash and quote escaped in C style, "%"
// doubled where systemd resolves specifiers, and "$" doubled where it expands variables. The
// text holds no control character.
std::string unit_word(const std::string& text, UnitReading reading) {
    // The text 50%$x becomes "50%%$$x" in a command line, "50%%$x" in an assignment and "50%$x" in
    // a comment.
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        if (c == '%' && reading != UnitReading::Comment) out += '%';
        if (c == '$' && reading == UnitReading::CommandLine) out += '$';
        out += c;
    }
    return out + "\"";
}

// One word of a crontab command, for cron and then the shell: in single quotes (a quote as '\''),
// each "%" outside them as "\%", which cron turns into a plain "%" for the shell. Inside the quotes
// a "\%" would not do: cron keeps a backslash before any other character, so a backslash of the
// text followed by "\%" would reach the shell as two backslashes.
std::string cron_word(const std::string& text) {
    // The text it's becomes 'it'\''s', and 100% becomes '100'\%'' with an empty quoted piece at
    // the end, which the shell joins to the word without effect.
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else if (c == '%')
            out += "'\\%'";
        else
            out += c;
    }
    return out + "'";
}

// A failed write is expected as an AppError: add_timer takes its units back on one, and
// restore_file swallows it.
void write_unit(const std::string& path, const std::string& text) {
    AtomicTextFile file(path);
    file.write(text);
    file.commit();
}

// Puts a file back as it was before add wrote it: its old text, or no file.
void restore_file(const std::string& path, const std::optional<std::string>& previous) {
    std::error_code ec;
    if (!previous) {
        fs::remove(path_of(path), ec);
        return;
    }
    // Restoring is a best effort, made while another failure is being reported. An exception
    // leaving here would escape from add_timer before that failure's lines are returned.
    try {
        write_unit(path, *previous);
    } catch (const AppError&) {
    }
}

// The arguments are joined without quoting, so the text serves messages only; the commands
// themselves are run from the argument list.
std::string command_text(const std::vector<std::string>& arguments) {
    std::string text;
    for (const std::string& a : arguments) {
        if (!text.empty()) text += ' ';
        text += a;
    }
    return text;
}

// The status is looked at only for a program that was started.
bool succeeded(const CommandResult& run) {
    return run.started && run.status == 0;
}

// "systemctl --user daemon-reload ended with status 1: Failed to connect to bus: No medium found"
std::string failure_text(const std::vector<std::string>& arguments, const CommandResult& run) {
    std::string text =
        command_text(arguments) + (run.started ? " ended with status " + std::to_string(run.status)
                                               : std::string(" could not be started"));
    // Only the first line of the error output is shown, with control characters escaped, so that
    // the message stays on one line.
    std::vector<std::string> errors = text_lines(run.errors);
    if (!errors.empty()) text += ": " + shown(errors.front());
    return text;
}

std::string time_text(int hour, int minute) {
    // The hour 7 and minute 5 give "07:05", which takes six of the eight bytes with its
    // terminator. A larger number, which a crontab line changed by hand may hold, is cut by
    // snprintf and does not overrun the buffer.
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", hour, minute);
    return text;
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
long days_from_civil(int year, int month, int day) {
    // January and February are counted as the last months of the year before, which puts the leap
    // day at the very end of a year. 1970-01-01 is therefore reckoned in year 1969.
    year -= month <= 2;
    // Division rounds toward zero, so a negative year is moved down by 399 first to get the era
    // below it. January of year 0 needs this, as it has just become year -1.
    const long era = (year >= 0 ? year : year - 399) / 400;
    const long of_era = year - era * 400;
    const long of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    // For 1970-01-01 the era is 4, the year of the era 369 and the day of the year 306. That makes
    // 134685 + 92 - 3 + 306 = 135080 days in the era, and 4 * 146097 + 135080 - 719468 = 0.
    const long of_cycle = of_era * 365 + of_era / 4 - of_era / 100 + of_year;
    return era * 146097 + of_cycle - 719468;
}

} // namespace

// Gives the set of days as bits, or no value when any item is not understood. "Mon,Wed..Fri" sets
// bits 0, 2, 3 and 4, which is 29. Days named twice or covered by two ranges do no harm, since the
// bits are combined with "or". Empty text is refused here; checked_schedule puts its default in
// before calling.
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
        // A range does not run over the end of the week: "Sat..Mon" is 5 to 0 and is refused,
        // while "Sat..Sun,Mon" says the same and is taken.
        if (!from || !to || *from > *to) return std::nullopt;
        for (int d = *from; d <= *to; ++d)
            days |= 1u << d;
    }
    return days;
}

// The reverse of parse_week_days, which entries() uses to read this text back from a timer unit.
// Whatever form is written here must therefore stay one that it accepts, without blanks.
std::string week_days_text(WeekDays days) {
    std::string text;
    for (int d = 0; d < 7;) {
        if (!(days & (1u << d))) {
            ++d;
            continue;
        }
        int end = d;
        // Finds the last day of the unbroken run that starts at d; the outer loop goes on after
        // it, which is why it has no step of its own.
        while (end + 1 < 7 && (days & (1u << (end + 1))))
            ++end;
        if (!text.empty()) text += ',';
        // Three days in a row or more become a range, two are named singly: the value 103, bits 0,
        // 1, 2, 5 and 6, gives "Mon..Wed,Sat,Sun".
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

// The hour may have one digit or two, the minute must have two: "7:05" and "07:05" are the same
// time, "07:5" is refused.
std::optional<std::pair<int, int>> parse_time_of_day(const std::string& text) {
    std::size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || colon > 2 || text.size() != colon + 3)
        return std::nullopt;
    // atoi takes a sign and stops at a letter without complaint, and only the upper limits are
    // tested below. Without this loop "7:-5" would pass as minute -5.
    for (std::size_t i = 0; i < text.size(); ++i)
        if (i != colon && !std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    int hour = std::atoi(text.substr(0, colon).c_str());
    int minute = std::atoi(text.substr(colon + 1).c_str());
    if (hour > 23 || minute > 59) return std::nullopt;
    return std::make_pair(hour, minute);
}

// Tries the entry's time on the day of after and on the seven days that follow. The eighth try is
// needed when the only day set is today and its time is past: on a Monday at 10:00, an entry for
// Monday 09:00 is found at offset 7.
std::time_t next_run(const ScheduleEntry& entry, std::time_t after) {
    std::tm now{};
    local_time(after, now);
    for (int offset = 0; offset <= 7; ++offset) {
        std::tm day = now;
        day.tm_mday += offset;
        day.tm_hour = entry.hour;
        day.tm_min = entry.minute;
        day.tm_sec = 0;
        // With -1 mktime finds out for itself whether summer time holds on that day. The flag
        // copied from now could put the result an hour off after a clock change.
        day.tm_isdst = -1;
        // mktime also turns a day past the month's end into a real date, 33 January into 2
        // February, and sets tm_wday. The weekday can be read only after this call.
        std::time_t candidate = std::mktime(&day);
        int weekday = (day.tm_wday + 6) % 7; // Monday 0
        // The candidate must be later than after, so a run due at that very second is not called
        // the next one.
        if (candidate > after && (entry.days & (1u << weekday))) return candidate;
    }
    // Zero stands for no next run, as when no day is set; next_run_text turns it into an empty
    // text.
    return 0;
}

std::string next_run_text(const ScheduleEntry& entry, std::time_t after) {
    std::time_t next = next_run(entry, after);
    if (next == 0) return "";
    std::tm t{};
    local_time(next, t);
    char buffer[40];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M", &t);
    // The weekday comes from the table and not from strftime, whose day names follow the locale.
    return std::string(kDayNames[(t.tm_wday + 6) % 7]) + " " + buffer;
}

std::string systemd_next_run_text(const std::string& value) {
    const std::string text = trim(value);
    if (text.empty() || text == "n/a") return "";
    // "Www YYYY-MM-DD HH:MM:SS ZONE": the date and the time are taken, the weekday is reckoned
    // from the date (systemctl may name it in the user's language).
    auto digits = [&](std::size_t at, std::size_t count) {
        // The position is checked before each character is read, so a text that ends early counts
        // as no match.
        for (std::size_t k = 0; k < count; ++k)
            if (at + k >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at + k])))
                return false;
        return true;
    };
    // Looks for the first stretch of 16 characters shaped like a date and a time, wherever it
    // starts. "Www 1970-01-01 06:30:00 ZONE" matches at i = 4 and gives "Thu 1970-01-01 06:30":
    // the seconds and the zone are dropped.
    for (std::size_t i = 0; i + 16 <= text.size(); ++i) {
        if (!digits(i, 4) || text[i + 4] != '-' || !digits(i + 5, 2) || text[i + 7] != '-' ||
            !digits(i + 8, 2) || text[i + 10] != ' ' || !digits(i + 11, 2) || text[i + 13] != ':' ||
            !digits(i + 14, 2))
            continue;
        const int year = std::atoi(text.substr(i, 4).c_str());
        const int month = std::atoi(text.substr(i + 5, 2).c_str());
        const int day = std::atoi(text.substr(i + 8, 2).c_str());
        // Digits of the right shape that cannot be a month or a day end the search, and the text
        // is shown as it came.
        if (month < 1 || month > 12 || day < 1 || day > 31) break;
        // 1970-01-01 was a Thursday, Monday-based day 3.
        const long weekday = ((days_from_civil(year, month, day) % 7) + 7 + 3) % 7;
        // The 7 in the sum above keeps the index from being negative for dates before 1970: day -1
        // gives (-1 + 7 + 3) % 7 = 2, a Wednesday.
        return std::string(kDayNames[weekday]) + " " + text.substr(i, 16);
    }
    // A value in another form is cut to 64 bytes and escaped, since it goes into messages.
    return shown(text.substr(0, 64));
}

ScheduleTarget schedule_target(std::string launcher, const std::string& program_directory,
                               std::vector<std::pair<std::string, std::string>> environment) {
    // This works on the path's text alone and resolves no symbolic link. The folder found here
    // goes into the hash and the markers, so another spelling of it that is not evened out here
    // would count as another installation.
    fs::path folder = path_of(program_directory).lexically_normal();
    if (!folder.has_filename()) folder = folder.parent_path(); // ROOT/Feedlet/ to ROOT/Feedlet
    std::string installation = text_of(folder.parent_path());
    // An empty parent is given as "/", a case cron_command heeds when it adds a file name.
    return {std::move(launcher), installation.empty() ? "/" : installation, std::move(environment)};
}

// The unit directory is kept with its trailing separator because file names are appended to it
// directly.
Scheduler::Scheduler(CommandRunner& commands, ScheduleTarget target, std::string unit_directory)
    : m_commands(commands), m_target(std::move(target)),
      m_unit_directory(with_trailing_separator(unit_directory)) {}

std::string Scheduler::default_unit_directory() {
    const char* config = environment_value("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is passed over, as the XDG rules ask, and the folder under HOME
    // is used.
    if (config && *config == '/') return std::string(config) + "/systemd/user/";
    const char* home = environment_value("HOME");
    return std::string(home ? home : "") + "/.config/systemd/user/";
}

// Walks the text one character at a time: the first byte tells the length, the following bytes add
// six bits each, and the finished code is checked against the limits for that length. Empty text
// is valid.
bool is_valid_utf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The length is read from the leading one bits. A following byte without a first one, such
        // as 0x80, and bytes from 0xf8 up get 0 and are refused.
        std::size_t length = c < 0x80           ? 1
                             : (c >> 5) == 0x6  ? 2
                             : (c >> 4) == 0xe  ? 3
                             : (c >> 3) == 0x1e ? 4
                                                : 0;
        if (length == 0 || i + length > text.size()) return false;
        // The mask strips the length bits: 0x1f remains for two bytes, 0x0f for three, 0x07 for
        // four. The bytes C3 A9 start with 3 and end as 3 * 64 + 41 = 233, which is U+00E9.
        std::uint32_t code = length == 1 ? c : c & (0x7f >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next >> 6) != 0x2) return false;
            code = (code << 6) | (next & 0x3f);
        }
        // Overlong forms, UTF-16 surrogates and values past U+10FFFF are no UTF-8.
        const std::uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
        // The least code for each length catches the overlong forms: C0 80 decodes to 0, but two
        // bytes must hold at least 0x80.
        if (code < least[length] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return false;
        i += length;
    }
    return true;
}

// Two folders could share a hash, so the tag alone does not show whose a unit is; unit_is_ours
// compares the marker, which holds the whole folder.
std::string installation_tag(const std::string& installation) {
    // FNV-1a of the folder's bytes: stable from one version to the next, unlike std::hash.
    std::uint32_t hash = 2166136261u;
    for (char c : installation) {
        // The cast keeps a byte above 0x7f from being sign-extended, which would change the upper
        // bits as well and give another tag where char is signed.
        hash ^= static_cast<unsigned char>(c);
        // The product wraps at 32 bits, as unsigned arithmetic does and FNV-1a expects.
        hash *= 16777619u;
    }
    char text[16];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(hash));
    return std::string("corvanesync-") + text + "-";
}

std::string Scheduler::unit_prefix() const {
    return installation_tag(m_target.installation);
}

// unit_is_ours looks for exactly this line. With any change of its wording or quoting, units
// written before would count as foreign: add_timer would refuse to replace them, remove would
// leave them and entries() would not list them.
std::string Scheduler::unit_marker(int list) const {
    // In quotes, so that the line never ends in a backslash (which would join the next line to it).
    return "# corvanesync-schedule: list " + std::to_string(list) + " of " +
           unit_word(m_target.installation, UnitReading::Comment);
}

std::string Scheduler::service_text(int list) const {
    std::string text = unit_marker(list) +
                       "\n[Unit]\nDescription=CorvaneSync unattended run of download list " +
                       std::to_string(list) +
                       "\n\n[Service]\nType=oneshot\n"
                       // A box the run leaves open stays when the launcher has ended with the run's status.
                       "KillMode=process\n";
    // Name and value go into one quoted word, so a value with blanks stays one assignment.
    for (const auto& [name, value] : m_target.environment)
        text += "Environment=" + unit_word(name + "=" + value, UnitReading::Assignment) + "\n";
    // The list number stands outside the quotes as the launcher's only argument.
    return text + "ExecStart=" + unit_word(m_target.launcher, UnitReading::CommandLine) + " " +
           std::to_string(list) + "\n";
}

// entries() reads the OnCalendar= line back and splits it at its first blank. Days 31 at 6:30 are
// written as "Mon..Fri 06:30". With Persistent=true systemd makes up for a run missed while the
// machine was off.
std::string Scheduler::timer_text(const ScheduleEntry& entry) const {
    return unit_marker(entry.list) + "\n[Unit]\nDescription=CorvaneSync unattended runs of download list " +
           std::to_string(entry.list) + "\n\n[Timer]\nOnCalendar=" + week_days_text(entry.days) + " " +
           time_text(entry.hour, entry.minute) + "\nPersistent=true\n\n[Install]\nWantedBy=timers.target\n";
}

// The marker is part of the command cron reads, and a bare "%" would end the command even inside
// what the shell takes for a comment. The folder is therefore quoted for cron and not in the way
// of unit_marker.
std::string Scheduler::cron_marker(int list) const {
    return "# corvanesync-schedule: list " + std::to_string(list) + " of " + cron_word(m_target.installation);
}

// A line is known by its end alone, so one whose time or command was changed by hand is still
// found.
bool Scheduler::is_cron_line_of(const std::string& line, int list) const {
    const std::string marker = cron_marker(list);
    // The sizes are compared first because the subtraction on the next line would wrap round for a
    // line shorter than the marker.
    return line.size() >= marker.size() &&
           line.compare(line.size() - marker.size(), marker.size(), marker) == 0;
}

// Everything else stays in its order: the user's own lines and comments, other lists and other
// installations. The result is written back as the whole crontab.
std::vector<std::string> Scheduler::lines_without_list(const std::vector<std::string>& lines, int list) const {
    std::vector<std::string> kept;
    for (const std::string& line : lines)
        if (!is_cron_line_of(line, list)) kept.push_back(line);
    return kept;
}

namespace {

// The command of a crontab line: the variables, the launcher with the list, its output appended to
// the installation's cron.log (cron would mail it after every run), and the marker.
std::string cron_command(const ScheduleTarget& target, int list, const std::string& marker) {
    std::string command;
    // Assignments in front of a command are set by the shell for that command alone. Only the
    // value is quoted, as a quoted name would not be read as an assignment.
    for (const auto& [name, value] : target.environment)
        command += name + "=" + cron_word(value) + " ";
    // An installation at "/" already ends in the separator, so no second one is added.
    const std::string log = target.installation + (target.installation == "/" ? "" : "/") + "cron.log";
    // The log is opened before 2>&1, so errors follow the output into it; in the other order they
    // would still go to cron. The blank before the marker lets its "#" start a shell comment.
    return command + cron_word(target.launcher) + " " + std::to_string(list) + " >>" + cron_word(log) +
           " 2>&1 " + marker;
}

} // namespace

std::string Scheduler::cron_line(const ScheduleEntry& entry) const {
    std::string days;
    // Monday becomes 1 and Sunday 0 for cron. Days 31 at 6:30 make the line begin "30 6 * *
    // 1,2,3,4,5", and days 65, Monday and Sunday, give "1,0".
    for (int d = 0; d < 7; ++d)
        if (entry.days & (1u << d)) days += (days.empty() ? "" : ",") + std::to_string((d + 1) % 7);
    return std::to_string(entry.minute) + " " + std::to_string(entry.hour) + " * * " + days + " " +
           cron_command(m_target, entry.list, cron_marker(entry.list));
}

// Gives the first reason why this installation cannot be written into a schedule, or an empty
// text. add() asks before it touches anything, and unit_word depends on the answer, since it
// escapes no control character.
std::string Scheduler::unwritable_reason(bool cron) const {
    std::vector<std::pair<std::string, std::string>> texts{
        {"the installation's folder", m_target.installation}, {"the launcher's path", m_target.launcher}};
    for (const auto& [name, value] : m_target.environment)
        texts.emplace_back("the value of " + name, value);
    for (const auto& [what, text] : texts) {
        // A line break inside a path would end the unit's or the crontab's line there, and the
        // rest would be read as a line of its own.
        if (has_control_character(text))
            return what + " \"" + shown(text) +
                   "\" holds a control character (such as a line break), which no schedule can carry safely; "
                   "rename the folder or choose another installation (CORVANESYNC_HOME)";
        if (!cron && !is_valid_utf8(text))
            return what + " \"" + shown(text) +
                   "\" is not valid UTF-8, which systemd takes in no unit; schedule it with --cron "
                   "(a crontab line) or rename the folder";
    }
    if (!path_of(m_target.launcher).is_absolute())
        return "the launcher's path \"" + m_target.launcher + "\" is not absolute";
    if (cron) {
        // The finished command is measured, because quoting lengthens it: a quote or a "%" grows
        // to four characters. List 9 stands for all lists, whose numbers have one digit each.
        const std::size_t length = cron_command(m_target, 9, cron_marker(9)).size();
        if (length > kCronCommandLimit)
            return "the crontab line of this installation would have a command of " + std::to_string(length) +
                   " characters, and cron reads no more than " + std::to_string(kCronCommandLimit) +
                   "; use a systemd timer or an installation with a shorter folder";
    }
    return "";
}

// One of the two files is enough, so a half-removed pair is still noticed. A path that cannot be
// examined counts as absent, since the error code is not looked at.
bool Scheduler::unit_exists(int list) const {
    std::error_code ec;
    return fs::exists(path_of(m_unit_directory + service_name(list)), ec) ||
           fs::exists(path_of(m_unit_directory + timer_name(list)), ec);
}

bool Scheduler::unit_is_ours(int list) const {
    // Either unit tells: one left alone when the other was removed by hand is still ours to replace.
    const std::string marker = unit_marker(list);
    // A missing file reads as empty text and simply has no line that matches.
    for (const std::string& name : {service_name(list), timer_name(list)})
        for (const std::string& line : text_lines(read_text(m_unit_directory + name)))
            if (line == marker) return true;
    return false;
}

CommandResult Scheduler::systemctl(const std::vector<std::string>& arguments) {
    return m_commands.run(arguments);
}

// Fills in the entry's state and next run. True means that systemctl answered, not that the timer
// is active; callers who need that compare the state. failure may be null, as entries() passes it.
bool Scheduler::timer_state(int list, ScheduleEntry& entry, std::string* failure) {
    const std::vector<std::string> show{"systemctl", "--user", "show",
                                        "--property=UnitFileState,ActiveState,NextElapseUSecRealtime",
                                        timer_name(list)};
    CommandResult run = systemctl(show);
    // Cleared before the answer is looked at, so that a failed query leaves no earlier time in the
    // entry.
    entry.next.clear();
    if (!succeeded(run)) {
        // schedule_state_words recognises the beginning "not known" and shows what follows the
        // colon, so the two texts have to be changed together.
        entry.state = "not known: no systemd user manager answers";
        if (failure) *failure = failure_text(show, run);
        return false;
    }
    std::map<std::string, std::string> values;
    for (const std::string& line : text_lines(run.output.substr(0, kUnitFileLimit))) {
        std::size_t equals = line.find('=');
        if (equals != std::string::npos) values[line.substr(0, equals)] = trim(line.substr(equals + 1));
    }
    // A property systemctl did not name is added as an empty text. The references stay good
    // through later additions, since a std::map does not move its elements.
    const std::string& unit_file = values["UnitFileState"];
    const std::string& active = values["ActiveState"];
    // A timer that works reads "enabled, active", the exact text add_timer and
    // schedule_state_words compare with.
    entry.state = shown(unit_file.empty() ? "not known" : unit_file) + ", " +
                  shown(active.empty() ? "not known" : active);
    if (active == "active") entry.next = systemd_next_run_text(values["NextElapseUSecRealtime"]);
    return true;
}

// No value and an empty list mean different things. The empty list says the user has no crontab
// and one may be written; no value says it could not be read, and callers must then not write, or
// the user's own lines would be lost.
std::optional<std::vector<std::string>> Scheduler::crontab_lines(const CommandResult& run,
                                                                 ScheduleResult& result) {
    // Output that was cut is not accepted even with status 0: written back, it would delete the
    // lines beyond the cut.
    if (succeeded(run) && !run.cut) return text_lines(run.output);
    // A user without a crontab yet.
    if (run.started && !run.cut && to_lower(run.errors).find("no crontab") != std::string::npos)
        return std::vector<std::string>{};
    result.status = 1;
    result.lines.push_back("corvanesync-schedule: " +
                           (run.cut
                                ? std::string("crontab -l gave more than can be read back whole; the crontab "
                                              "is left as it is")
                                : failure_text({"crontab", "-l"}, run)));
    return std::nullopt;
}

// "crontab -" replaces the whole crontab with its input, so lines must hold everything that is to
// remain. Each line is ended, the last too, as cron requires.
bool Scheduler::write_crontab(const std::vector<std::string>& lines, ScheduleResult& result) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    CommandResult run = m_commands.run({"crontab", "-"}, text);
    if (succeeded(run)) return true;
    result.status = 1;
    result.lines.push_back("corvanesync-schedule: " + failure_text({"crontab", "-"}, run));
    return false;
}

std::optional<int> checked_list_number(const std::string& list, ScheduleResult& result) {
    // The length test refuses "10", "03" and an empty text as well as anything that is not a
    // digit.
    if (list.size() == 1 && list[0] >= '1' && list[0] <= '9') return list[0] - '0';
    // Status 2 marks a request refused before anything was changed; failures on the way to
    // carrying it out give 1.
    result.status = 2;
    result.lines.push_back("corvanesync-schedule: '" + list + "' is not a list number; N must be a number from 1 to 9");
    return std::nullopt;
}

// The list, the time and the days are checked in this order, and only the first mistake is
// reported. Empty days stand for Mon..Fri.
std::optional<ScheduleEntry> checked_schedule(const std::string& list_text, const std::string& time,
                                              const std::string& days_text, ScheduleResult& result) {
    std::optional<int> list = checked_list_number(list_text, result);
    if (!list) return std::nullopt;
    auto bad = [&](const std::string& line) {
        result.status = 2;
        result.lines.push_back("corvanesync-schedule: " + line);
        return std::nullopt;
    };
    std::optional<std::pair<int, int>> at = parse_time_of_day(time);
    if (!at) return bad("'" + time + "' is not a time of day; give it as HH:MM, from 00:00 to 23:59");
    std::optional<WeekDays> days = parse_week_days(days_text.empty() ? "Mon..Fri" : days_text);
    if (!days)
        return bad("'" + days_text +
                   "' is not a set of weekdays; give days as Mon, Tue, Wed, Thu, Fri, Sat, Sun, separated by "
                   "commas, ranges as Mon..Fri");
    ScheduleEntry entry;
    entry.list = *list;
    entry.days = *days;
    entry.hour = at->first;
    entry.minute = at->second;
    return entry;
}

// Nothing is read or written before the request and the installation's paths have passed their
// checks. The time goes along as typed for the closing message, so "7:05" is shown that way.
ScheduleResult Scheduler::add(const std::string& list_text, const std::string& time,
                              const std::string& days_text, bool cron) {
    ScheduleResult result;
    std::optional<ScheduleEntry> entry = checked_schedule(list_text, time, days_text, result);
    if (!entry) return result;
    const std::string unwritable = unwritable_reason(cron);
    if (!unwritable.empty()) {
        result.status = 2;
        result.lines.push_back("corvanesync-schedule: " + unwritable + "; nothing was written");
        return result;
    }
    entry->cron = cron;
    return cron ? add_cron(*entry, time) : add_timer(*entry, time);
}

ScheduleResult Scheduler::add_cron(const ScheduleEntry& entry, const std::string& time) {
    ScheduleResult result;
    std::optional<std::vector<std::string>> lines = crontab_lines(m_commands.run({"crontab", "-l"}), result);
    if (!lines) return result;
    // Dropping the list's old line before adding the new one leaves it with a single line, now the
    // last in the crontab. Scheduling the same list again therefore replaces its time.
    std::vector<std::string> kept = lines_without_list(*lines, entry.list);
    kept.push_back(cron_line(entry));
    if (!write_crontab(kept, result)) return result;
    // The next run is reckoned here from the entry, since crontab reports none.
    result.lines.push_back("List " + std::to_string(entry.list) + " runs " + week_days_text(entry.days) +
                           " at " + time + " (crontab); next run " +
                           next_run_text(entry, std::time(nullptr)));
    return result;
}

// Checks whose units are there, remembers them, writes both, then has systemd reload, enable and
// report the timer. A failure up to and including enable puts the old files back; once enable has
// succeeded the units stay, and a doubtful state is only reported.
ScheduleResult Scheduler::add_timer(const ScheduleEntry& entry, const std::string& time) {
    ScheduleResult result;
    const int list = entry.list;
    const std::string timer = timer_name(list);
    if (unit_exists(list) && !unit_is_ours(list)) {
        result.status = 1;
        result.lines.push_back("corvanesync-schedule: " + m_unit_directory + service_name(list) +
                               " is not this installation's; it is left as it is");
        return result;
    }
    // What was there before: a user manager that does not answer gets the units back as they were.
    const std::string service_path = m_unit_directory + service_name(list);
    const std::string timer_path = m_unit_directory + timer;
    // Both old texts must be taken before the first write, which replaces them.
    const std::optional<std::string> previous_service = existing_text(service_path);
    const std::optional<std::string> previous_timer = existing_text(timer_path);
    auto take_back = [&] {
        restore_file(timer_path, previous_timer);
        restore_file(service_path, previous_service);
    };
    std::error_code ec;
    // The error code is not looked at: if the directory is still missing, the write that follows
    // fails and reports it.
    fs::create_directories(path_of(m_unit_directory), ec);
    try {
        write_unit(service_path, service_text(list));
        write_unit(timer_path, timer_text(entry));
    } catch (const AppError& e) {
        // The service may already be written when the timer fails, so both files are put back.
        take_back();
        result.status = 1;
        result.lines.push_back("corvanesync-schedule: " + e.description());
        return result;
    }
    const std::vector<std::string> reload{"systemctl", "--user", "daemon-reload"};
    const std::vector<std::string> enable{"systemctl", "--user", "enable", "--now", timer};
    // The manager must reread its unit files before enable, or it could start a timer it still
    // knows by its old text.
    const CommandResult reloaded = systemctl(reload);
    if (!succeeded(reloaded)) {
        take_back();
        result.status = 1;
        // Tells the caller this case apart from the other failures, which have status 1 too.
        result.no_user_manager = true;
        // The day and time are written in forms that parse_time_of_day and parse_week_days accept,
        // so the suggested command can be entered as shown.
        const std::string when = time_text(entry.hour, entry.minute) + " " + week_days_text(entry.days);
        result.lines.push_back("corvanesync-schedule: no systemd user manager answers, so list " +
                               std::to_string(list) + " cannot have a timer (" +
                               failure_text(reload, reloaded) + ").");
        result.lines.push_back("Timers need a logged-in session, or a user manager that runs without one "
                               "(loginctl enable-linger). Nothing was left behind.");
        result.lines.push_back("A crontab line needs neither: corvanesync-schedule --cron add " +
                               std::to_string(list) + " " + when);
        return result;
    }
    const CommandResult enabled = systemctl(enable);
    if (!succeeded(enabled)) {
        take_back();
        result.status = 1;
        result.lines.push_back("corvanesync-schedule: the user manager did not enable " + timer + " (" +
                               failure_text(enable, enabled) + "); the units are taken back");
        // The manager has already read the new units, so it is told to reload once more after the
        // files are put back. If that fails too, it adds a line; the status is 1 already.
        const CommandResult again = systemctl(reload);
        if (!succeeded(again)) result.lines.push_back("corvanesync-schedule: " + failure_text(reload, again));
        return result;
    }
    // A copy, because timer_state writes the state and the next run into the entry it is given.
    ScheduleEntry state = entry;
    std::string failure;
    if (!timer_state(list, state, &failure)) {
        result.status = 1;
        result.lines.push_back("corvanesync-schedule: " + timer +
                               " is enabled, but its state cannot be read back (" + failure + ")");
        return result;
    }
    // A successful enable is not taken as proof. A timer reported as "enabled, inactive", for one,
    // gives status 1 and its state, while its units stay in place.
    if (state.state != "enabled, active") {
        result.status = 1;
        result.lines.push_back("corvanesync-schedule: " + timer + " is written, but systemctl reports it " +
                               state.state + "; it does not run as it stands");
        return result;
    }
    result.lines.push_back("List " + std::to_string(list) + " runs " + week_days_text(entry.days) + " at " +
                           time + " (" + timer + ": " + state.state + "); " +
                           (state.next.empty() ? "systemctl reports no next run" : "next run " + state.next));
    return result;
}

// A list may have a timer and a crontab line at once, so both are looked for. found notes whether
// either belonged to this installation, and the crontab is still searched when the units are
// foreign or systemd does not answer.
ScheduleResult Scheduler::remove(const std::string& list_text) {
    ScheduleResult result;
    std::optional<int> list = checked_list_number(list_text, result);
    if (!list) return result;
    bool found = false;
    if (unit_exists(*list)) {
        const std::string timer = timer_name(*list);
        if (!unit_is_ours(*list)) {
            result.status = 1;
            result.lines.push_back("corvanesync-schedule: " + m_unit_directory + service_name(*list) +
                                   " is not this installation's; it is left as it is");
        } else {
            found = true;
            const std::vector<std::string> disable{"systemctl", "--user", "disable", "--now", timer};
            const std::vector<std::string> reload{"systemctl", "--user", "daemon-reload"};
            // The timer is disabled while its unit file is still there for systemctl to read; the
            // files go next, and the reload lets the manager forget them.
            const CommandResult disabled = systemctl(disable);
            std::error_code ec;
            fs::remove(path_of(m_unit_directory + timer), ec);
            fs::remove(path_of(m_unit_directory + service_name(*list)), ec);
            if (succeeded(disabled)) {
                const CommandResult reloaded = systemctl(reload);
                if (!succeeded(reloaded)) {
                    result.status = 1;
                    result.lines.push_back("corvanesync-schedule: " + failure_text(reload, reloaded));
                }
            } else {
                // What enable made for the timer goes too.
                const std::string wanted = m_unit_directory + "timers.target.wants/" + timer;
                // is_symlink looks at the link itself. A test that follows it would say no, as the
                // timer it points to has just been removed.
                if (fs::is_symlink(path_of(wanted), ec)) fs::remove(path_of(wanted), ec);
                result.status = 1;
                result.lines.push_back("corvanesync-schedule: no systemd user manager answers (" +
                                       failure_text(disable, disabled) + "); the units of list " +
                                       std::to_string(*list) + " are removed.");
                result.lines.push_back(
                    "A user manager that runs in a session elsewhere keeps the timer until "
                    "these commands run there:");
                result.lines.push_back("  systemctl --user stop " + timer);
                result.lines.push_back("  " + command_text(reload));
            }
        }
    }
    // The crontab is asked only where there is one to ask.
    const CommandResult listed = m_commands.run({"crontab", "-l"});
    // A crontab program that cannot be started is passed over without a message, so removing a
    // timer works on a system without cron.
    if (listed.started) {
        ScheduleResult cron_result;
        std::optional<std::vector<std::string>> lines = crontab_lines(listed, cron_result);
        if (lines) {
            std::vector<std::string> kept = lines_without_list(*lines, *list);
            // The crontab is written back only when a line was dropped; otherwise it stays
            // untouched.
            if (kept.size() != lines->size()) {
                found = true;
                write_crontab(kept, cron_result);
            }
        }
        // Only a failure is copied over, so a crontab that went well does not wipe out an earlier
        // failure with the units.
        if (cron_result.status != 0) result.status = cron_result.status;
        result.lines.insert(result.lines.end(), cron_result.lines.begin(), cron_result.lines.end());
    }
    // The closing line is for success alone; after a failure the lines gathered so far say what
    // happened.
    if (!found && result.status == 0)
        result.lines.push_back("List " + std::to_string(*list) + " has no schedule of this installation");
    else if (result.status == 0)
        result.lines.push_back("List " + std::to_string(*list) + " is no longer scheduled");
    return result;
}

// The kinds are tried in turn: a task, a crontab line, and whatever remains is a systemd timer,
// whose words depend on the state timer_state composed.
std::string schedule_state_words(const ScheduleEntry& entry) {
    const std::string next = entry.next.empty() ? "" : "next run " + entry.next;
    if (entry.task) return task_state_words(entry);
    if (entry.cron) return "crontab line, " + (next.empty() ? std::string("no next run") : next);
    const std::string unknown = "not known";
    if (entry.state.empty() || entry.state.rfind(unknown, 0) == 0) {
        // "not known: no systemd user manager answers" has its colon at index 9 and its reason
        // from index 11. "not known, active" has a comma there and gets the general wording. The
        // length is tested first, so the index is within the text.
        const std::string why = entry.state.size() > unknown.size() + 2 && entry.state[unknown.size()] == ':'
                                    ? entry.state.substr(unknown.size() + 2)
                                    : std::string("systemctl does not say");
        return "systemd timer, state not known: " + why;
    }
    if (entry.state == "enabled, active")
        return "systemd timer, " +
               (next.empty() ? std::string("active, but systemctl reports no next run") : next);
    return "systemd timer, not active (systemctl: " + entry.state + ")";
}

std::string Scheduler::entry_line(const ScheduleEntry& entry) const {
    return "List " + std::to_string(entry.list) + ": " + week_days_text(entry.days) + " " +
           time_text(entry.hour, entry.minute) + " (" +
           (entry.cron ? std::string("crontab") : timer_name(entry.list) + ": " + entry.state) + "), " +
           (entry.next.empty() ? std::string("no next run") : "next run " + entry.next);
}

// Reads the schedules back from where they are kept, the timer units and the crontab; no list of
// its own is held. Only those bearing this installation's markers are given.
std::vector<ScheduleEntry> Scheduler::entries(std::time_t now) {
    std::vector<ScheduleEntry> found;
    for (int list = 1; list <= 9; ++list) {
        if (!unit_exists(list) || !unit_is_ours(list)) continue;
        for (const std::string& line : text_lines(read_text(m_unit_directory + timer_name(list)))) {
            if (line.rfind("OnCalendar=", 0) != 0) continue;
            // "OnCalendar=" is 11 characters long; what follows is the days, a blank and the time,
            // as timer_text writes them.
            std::string value = line.substr(11);
            std::size_t blank = value.find(' ');
            if (blank == std::string::npos) continue;
            std::optional<WeekDays> days = parse_week_days(value.substr(0, blank));
            std::optional<std::pair<int, int>> at = parse_time_of_day(value.substr(blank + 1));
            // A line changed by hand into another calendar form is left out rather than shown with
            // a wrong time.
            if (!days || !at) continue;
            ScheduleEntry entry{list, *days, at->first, at->second, false, {}, {}, false};
            // The result is not needed: when systemctl does not answer, the entry is listed all
            // the same with a state that says so.
            timer_state(list, entry, nullptr);
            found.push_back(entry);
        }
    }
    CommandResult run = m_commands.run({"crontab", "-l"});
    // A crontab that cannot be read adds nothing and reports nothing, so the timers are still
    // listed.
    if (succeeded(run)) {
        for (const std::string& line : text_lines(run.output)) {
            for (int list = 1; list <= 9; ++list) {
                if (!is_cron_line_of(line, list)) continue;
                std::istringstream in(line);
                // The day of the month and the month are read only to get past them to the
                // weekdays.
                std::string minute, hour, dom, month, dow;
                in >> minute >> hour >> dom >> month >> dow;
                WeekDays days = 0;
                for (const std::string& d : split(dow, ',')) {
                    int n = std::atoi(d.c_str());
                    // Turns cron's numbering back: 1 becomes 0 for Monday, and both 0 and 7 become
                    // 6, as cron takes either for Sunday.
                    if (n >= 0 && n <= 7) days |= 1u << ((n + 6) % 7);
                }
                ScheduleEntry entry{list, days, std::atoi(hour.c_str()), std::atoi(minute.c_str()), true, {},
                                    {},   false};
                entry.next = next_run_text(entry, now);
                found.push_back(entry);
            }
        }
    }
    // The sort is stable, so a list with both kinds keeps its timer ahead of its crontab line.
    std::stable_sort(found.begin(), found.end(),
                     [](const ScheduleEntry& a, const ScheduleEntry& b) { return a.list < b.list; });
    return found;
}

} // namespace corvane
