// Task Scheduler tasks through schtasks, run without a shell by the command runner (which quotes
// each word by the Windows command-line rules); every exit status is read and every answer is read
// within a bound.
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
#include <filesystem>
#include <sstream>

namespace corvane {

namespace fs = std::filesystem;

namespace {

// The index is the bit number in WeekDays, and the words are the element names of the task XML.
// task_xml writes them and read_task_definition looks for them, so order and spelling must stay:
// index 4 is "Friday" and bit 16.
const char* const kDayElements[7] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                     "Friday", "Saturday", "Sunday"};
// A run that has not ended after this long is ended by Task Scheduler (a full download of every
// period of a large list takes hours, not half a day).
const char* const kExecutionTimeLimit = "PT12H";
// Elements nested deeper than this are no task definition of ours.
constexpr std::size_t kDepthLimit = 32;

// Pads both numbers with zeros, so 7 and 5 give "07:05".
std::string time_text(int hour, int minute) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", hour, minute);
    return text;
}

// Takes both line endings: "a\r\nb\n" gives "a" and "b". A final line break adds no empty line,
// and an empty text gives no lines.
std::vector<std::string> text_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The text as a message can show it: control characters as escapes, and in a text that is not
// UTF-8 (schtasks writes in the console's code page) every byte beyond ASCII as "?".
std::string shown(const std::string& text) {
    // Decided once for the whole text: in a code page text a single character may pass for UTF-8
    // by chance, but the message has to be readable as a whole.
    const bool utf8 = is_valid_utf8(text);
    std::string out;
    for (char c : text) {
        // Where char is signed, bytes from 0x80 up are negative and would pass for control
        // characters without this cast.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", u);
            out += escape;
        } else if (u >= 0x80 && !utf8)
            out += '?';
        else
            out += c;
    }
    return out;
}

// Tabs and line breaks count as control characters too. unwritable_reason refuses such a text
// outright, whereas shown only makes it printable for a message.
bool has_control_character(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7f;
    });
}

// For messages only. The command runner gets the separate words, so the quotes put here round a
// word with a space never reach schtasks.
std::string command_text(const std::vector<std::string>& arguments) {
    std::string text;
    for (const std::string& a : arguments) {
        if (!text.empty()) text += ' ';
        text += a.find(' ') == std::string::npos ? a : "\"" + a + "\"";
    }
    return text;
}

// The exit status counts only when the program was started at all.
bool succeeded(const CommandResult& run) {
    return run.started && run.status == 0;
}

// "schtasks /Delete /TN \CorvaneSync\... /F ended with status 1: ERROR: The system cannot find ..."
std::string failure_text(const std::vector<std::string>& arguments, const CommandResult& run) {
    // Builds the message from the command, how it ended and the first line with words in it,
    // standard error before standard output. The 4096 and 200 byte limits keep a long answer from
    // filling the message.
    std::string text =
        command_text(arguments) + (run.started ? " ended with status " + std::to_string(run.status)
                                               : std::string(" could not be started"));
    // schtasks tells its errors on standard error, some of them on standard output.
    for (const std::string* stream : {&run.errors, &run.output})
        for (const std::string& line : text_lines(stream->substr(0, 4096)))
            if (!trim(line).empty()) return text + ": " + shown(trim(line).substr(0, 200));
    // Neither stream had a line with words, so the status alone is told.
    return text;
}

// Escapes a text for an element's content: "A & B" becomes "A &amp; B". xml_decoded undoes it,
// which entries needs when it compares a description read back with the one expected. Control
// characters pass through unchanged; unwritable_reason has refused them before a task is written.
std::string xml_text(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Appends one code point in one to four bytes; 0x20ac gives e2 82 ac. It does not check the range:
// both callers pass at most 0x10ffff and keep surrogates out.
void append_utf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xc0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xe0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (code & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (code & 0x3f));
    }
}

// The character references and the five named entities of XML resolved; an unknown one stays.
std::string xml_decoded(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        const std::size_t end = text.find(';', i);
        // A reference longer than this is taken for a plain "&" with a semicolon somewhere later.
        // The longest useful one, "&#x10FFFF;", has its semicolon 9 characters after the "&".
        if (end == std::string::npos || end - i > 12) {
            out += text[i];
            continue;
        }
        const std::string name = text.substr(i + 1, end - i - 1);
        static const std::pair<const char*, char> named[] = {
            {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
        bool done = false;
        for (const auto& [entity, c] : named)
            if (name == entity) {
                out += c;
                done = true;
            }
        if (!done && name.size() > 1 && name[0] == '#') {
            const bool hex = name[1] == 'x' || name[1] == 'X';
            const std::string digits = name.substr(hex ? 2 : 1);
            std::uint32_t code = 0;
            bool valid = !digits.empty();
            // The value is tested after each digit and no longer grows once invalid. It is thus at
            // most 0x10ffff before a multiplication by 16, and a long row of digits cannot
            // overflow 32 bits.
            for (char d : digits) {
                const auto u = static_cast<unsigned char>(d);
                if (hex ? !std::isxdigit(u) : !std::isdigit(u)) valid = false;
                if (valid)
                    code =
                        code * (hex ? 16 : 10) +
                        static_cast<std::uint32_t>(std::isdigit(u) ? d - '0' : (std::tolower(u) - 'a' + 10));
                if (code > 0x10ffff) valid = false;
            }
            // Zero would put a null character into the text, and a surrogate is no character of
            // its own, so such references stay as written.
            if (valid && !(code >= 0xd800 && code <= 0xdfff) && code != 0) {
                append_utf8(out, code);
                done = true;
            }
        }
        if (!done) {
            // Only the "&" is copied; the rest of the unknown reference follows as ordinary
            // characters, which leaves it unchanged in the output.
            out += text[i];
            continue;
        }
        // Moves to the semicolon, and the loop's own step passes it.
        i = end;
    }
    return out;
}

// The element's name without its namespace prefix.
std::string local_name(const std::string& name) {
    // "t:Task" gives "Task", so a definition with a namespace prefix is read like one without.
    const std::size_t colon = name.find(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

// {"Task", "Actions"} gives "/Task/Actions", the form that read_task_definition compares with.
std::string joined_path(const std::vector<std::string>& path) {
    std::string text;
    for (const std::string& part : path)
        text += "/" + part;
    return text;
}

// Whether the bytes look like UTF-16 little-endian: a byte order mark, or a zero in every other
// byte of the first few characters.
bool looks_like_utf16(const std::string& bytes) {
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xff &&
        static_cast<unsigned char>(bytes[1]) == 0xfe)
        return true;
    // Without a byte order mark the high bytes decide: "<?" is 3c 00 3f 00 in UTF-16, so the bytes
    // at 1, 3, 5 and so on are zero for ASCII characters. At least two pairs are needed, and up to
    // 16 are looked at.
    std::size_t pairs = 0, zeros = 0;
    for (std::size_t i = 1; i < bytes.size() && pairs < 16; i += 2, ++pairs)
        if (bytes[i] == '\0') ++zeros;
    return pairs >= 2 && zeros == pairs;
}

// The fields of a CSV line ("a","b ""c""",d).
std::vector<std::string> csv_fields(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    bool quoted = false, in_quotes = false;
    // The example above gives three fields: a, then b "c", then d. Reading stops once 64 fields
    // are complete, far beyond the four that read_task_status uses.
    for (std::size_t i = 0; i < line.size() && fields.size() < 64; ++i) {
        const char c = line[i];
        if (in_quotes) {
            // Two quotes inside a quoted field stand for one; the second is skipped so that it
            // does not end the field.
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"')
                in_quotes = false;
            else
                field += c;
        } else if (c == '"' && !quoted && trim(field).empty()) {
            // A quote opens a quoted field only while nothing but blanks came before it, and those
            // blanks are dropped. In a field such as ab"c it is an ordinary character.
            field.clear();
            quoted = in_quotes = true;
        } else if (c == ',') {
            fields.push_back(quoted ? field : trim(field));
            field.clear();
            quoted = false;
        } else
            field += c;
    }
    // The last field has no comma after it. An empty line therefore gives one empty field, which
    // read_task_status skips as too short.
    fields.push_back(quoted ? field : trim(field));
    return fields;
}

// Puts a record back as it was before add wrote it: its old bytes, or no file.
void restore_record(const std::string& path, const std::optional<std::string>& previous) {
    std::error_code ec;
    if (!previous) {
        fs::remove(path_of(path), ec);
        return;
    }
    // The caller is already reporting a failure, so an error in putting the old bytes back is not
    // raised over it.
    try {
        AtomicTextFile file(path);
        file.write(*previous);
        file.commit();
    } catch (const AppError&) {
    }
}

// The bytes of a stored record, or nothing when it is missing, not a regular file, too large or
// unreadable. Callers treat these cases alike, as no record.
std::optional<std::string> record_bytes(const std::string& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path_of(path), ec)) return std::nullopt;
    // When file_size fails it returns the largest value of its type, so this line refuses a file
    // whose size is not known.
    if (fs::file_size(path_of(path), ec) > kTaskDefinitionLimit || ec) return std::nullopt;
    try {
        return read_whole_file(path);
    } catch (const AppError&) {
        return std::nullopt;
    }
}

} // namespace

// Turns UTF-8 into the UTF-16 file that the task XML declares itself to be: the mark ff fe, then
// each unit with its low byte first. The input must be well-formed UTF-8, which unwritable_reason
// has checked for the folder and the launcher.
std::string utf16_file_text(const std::string& utf8) {
    std::string out = "\xff\xfe";
    auto unit = [&out](std::uint32_t u) {
        out += static_cast<char>(u & 0xff);
        out += static_cast<char>((u >> 8) & 0xff);
    };
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        // The first byte tells the length of the sequence: 0xxxxxxx one byte, 110xxxxx two,
        // 1110xxxx three, otherwise four.
        const std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : 4;
        // Shifting 0x7f leaves the payload bits of the first byte: 0x1f for two bytes, 0x0f for
        // three, 0x07 for four.
        std::uint32_t code = length == 1 ? c : c & (0x7f >> length);
        // The second condition keeps a sequence cut off at the end from being read beyond the
        // text.
        for (std::size_t k = 1; k < length && i + k < utf8.size(); ++k)
            code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3f);
        i += length;
        // Beyond 0xffff a character takes two units: 0x1f600 less 0x10000 is 0xf600, whose upper
        // ten bits give d83d and whose lower ten give de00.
        if (code >= 0x10000) {
            code -= 0x10000;
            unit(0xd800 | (code >> 10));
            unit(0xdc00 | (code & 0x3ff));
        } else
            unit(code);
    }
    return out;
}

// The way back from utf16_file_text, used for schtasks' answers and for the records. A byte order
// mark is skipped, an odd last byte is dropped, and half a surrogate pair becomes U+FFFD, so
// append_utf8 gets valid code points.
std::string utf8_of_utf16(const std::string& bytes) {
    std::size_t i = 0;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xff &&
        static_cast<unsigned char>(bytes[1]) == 0xfe)
        i = 2;
    std::string out;
    auto unit_at = [&bytes](std::size_t at) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
               (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8);
    };
    for (; i + 1 < bytes.size(); i += 2) {
        std::uint32_t code = unit_at(i);
        // A high surrogate needs a whole unit after it. At the end of the text it falls through to
        // the next branch and is replaced.
        if (code >= 0xd800 && code <= 0xdbff && i + 3 < bytes.size()) {
            const std::uint32_t low = unit_at(i + 2);
            if (low >= 0xdc00 && low <= 0xdfff) {
                // d83d de00 gives 0x10000 + 0xf400 + 0x200 = 0x1f600. The low unit is consumed
                // with it; a unit that is no low surrogate is left for the next turn.
                code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
                i += 2;
            } else
                code = 0xfffd;
        } else if (code >= 0xd800 && code <= 0xdfff)
            code = 0xfffd;
        append_utf8(out, code);
    }
    return out;
}

// A small reader for the task XML, enough for the fields of TaskDefinition. It keeps the open
// elements in path and the text since the last tag in content, and hands each value to take with
// its full path. Nothing is returned for a mismatched end tag, too deep nesting or a text without
// a Task root. A text that merely ends early still gives what was read so far.
std::optional<TaskDefinition> read_task_definition(const std::string& bytes) {
    const std::string limited = bytes.substr(0, kTaskDefinitionLimit);
    std::string text = looks_like_utf16(limited) ? utf8_of_utf16(limited) : limited;
    // A UTF-8 byte order mark would otherwise stand before the first tag.
    if (text.rfind("\xef\xbb\xbf", 0) == 0) text.erase(0, 3);
    TaskDefinition definition;
    bool task = false;
    std::vector<std::string> path;
    std::string content;
    // Matching the full path keeps equal names apart: a Description elsewhere in the definition
    // does not count as the one under RegistrationInfo. If an element occurs twice, the later
    // value stays.
    auto take = [&](const std::string& at, const std::string& value) {
        const std::string v = trim(value);
        if (at == "/Task/RegistrationInfo/Description")
            definition.description = v;
        else if (at == "/Task/Triggers/CalendarTrigger/StartBoundary")
            definition.start_boundary = v;
        else if (at == "/Task/Triggers/CalendarTrigger/ScheduleByWeek/WeeksInterval")
            definition.weeks_interval = v;
        else if (at == "/Task/Principals/Principal/LogonType")
            definition.logon_type = v;
        else if (at == "/Task/Principals/Principal/RunLevel")
            definition.run_level = v;
        else if (at == "/Task/Settings/StartWhenAvailable")
            definition.start_when_available = v;
        else if (at == "/Task/Settings/MultipleInstancesPolicy")
            definition.multiple_instances = v;
        else if (at == "/Task/Settings/ExecutionTimeLimit")
            definition.execution_time_limit = v;
        else if (at == "/Task/Actions/Exec/Command")
            definition.command = v;
        else if (at == "/Task/Actions/Exec/Arguments")
            definition.arguments = v;
        else if (at == "/Task/Actions/Exec/WorkingDirectory")
            definition.working_directory = v;
    };
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t open = text.find('<', i);
        if (open == std::string::npos) break;
        content += text.substr(i, open - i);
        if (text.compare(open, 4, "<!--") == 0) {
            const std::size_t end = text.find("-->", open + 4);
            if (end == std::string::npos) break;
            i = end + 3;
            // The content is not cleared here, so a value with a comment in the middle is read as
            // one piece.
            continue;
        }
        const std::size_t close = text.find('>', open);
        if (close == std::string::npos) break;
        std::string tag = text.substr(open + 1, close - open - 1);
        i = close + 1;
        // The XML declaration and other markup of this kind open no element, so the path stays as
        // it is.
        if (tag.empty() || tag[0] == '?' || tag[0] == '!') continue;
        if (tag[0] == '/') {
            // An end tag must name the innermost open element; otherwise the paths of what follows
            // would be wrong.
            if (path.empty() || local_name(trim(tag.substr(1))) != path.back()) return std::nullopt;
            // The value is taken before the element leaves the path, because take needs the full
            // path. Clearing the content afterwards keeps the white space between elements out of
            // the next value.
            take(joined_path(path), xml_decoded(content));
            path.pop_back();
            content.clear();
            continue;
        }
        // Covers "<Monday />", the form task_xml writes. Without its slash the tag is "Monday ",
        // and the name ends at the blank.
        const bool empty = tag.back() == '/';
        if (empty) tag.pop_back();
        std::size_t name_end = 0;
        // The name ends at the first white space, which cuts off attributes such as version and
        // xmlns on the Task element.
        while (name_end < tag.size() && !std::isspace(static_cast<unsigned char>(tag[name_end])))
            ++name_end;
        const std::string name = local_name(tag.substr(0, name_end));
        if (path.empty() && name == "Task") task = true;
        if (path.size() >= kDepthLimit) return std::nullopt;
        path.push_back(name);
        content.clear();
        const std::string at = joined_path(path);
        // Set when the element opens, so "<Monday />" and "<Monday></Monday>" count alike. Monday
        // and Friday together give 1 | 16 = 17.
        for (int d = 0; d < 7; ++d)
            if (at ==
                std::string("/Task/Triggers/CalendarTrigger/ScheduleByWeek/DaysOfWeek/") + kDayElements[d])
                definition.days |= 1u << d;
        // No end tag will follow, so the element is closed here; left open, it would make the next
        // end tag a mismatch.
        if (empty) {
            take(at, "");
            path.pop_back();
        }
    }
    if (!task) return std::nullopt;
    // "2026-12-19T18:30:00": the time of day follows the T.
    const std::size_t t = definition.start_boundary.find('T');
    // In that example the T is at 10, the text has the 16 characters needed, and the five from 11
    // on are "18:30". A boundary that is too short leaves the time empty, and entries then skips
    // the task.
    if (t != std::string::npos && definition.start_boundary.size() >= t + 6)
        definition.time = parse_time_of_day(definition.start_boundary.substr(t + 1, 5));
    return definition;
}

// Reads the row of one task from the CSV answer by column position: name 1, next run 2, status 3.
// The columns are not found by title because the query asks for no heading line.
std::optional<TaskStatus> read_task_status(const std::string& answer, const std::string& task_name) {
    const std::string limited = answer.substr(0, kTaskDefinitionLimit);
    const std::string text = looks_like_utf16(limited) ? utf8_of_utf16(limited) : limited;
    const std::string wanted = to_lower(task_name);
    const std::size_t slash = task_name.find_last_of('\\');
    const std::string short_name =
        to_lower(slash == std::string::npos ? task_name : task_name.substr(slash + 1));
    std::optional<TaskStatus> first;
    int rows = 0;
    for (const std::string& line : text_lines(text)) {
        // Bounds the work on an unexpectedly long answer.
        if (++rows > 256) break;
        const std::vector<std::string> fields = csv_fields(line);
        if (fields.size() < 2 || trim(fields[1]).empty()) continue;
        TaskStatus status;
        // Cut to 80 bytes and made printable because both values go straight into messages. A
        // missing column leaves its value empty, and task_state takes an empty status for no
        // answer.
        if (fields.size() > 2) status.next_run = shown(trim(fields[2]).substr(0, 80));
        if (fields.size() > 3) status.status = shown(trim(fields[3]).substr(0, 80));
        const std::string name = to_lower(trim(fields[1]));
        // Takes the full name, the bare name or any folder before the bare name, letter case
        // ignored. The size is compared first so that the subtraction cannot go below zero.
        const bool named =
            name == wanted || name == short_name ||
            (name.size() > short_name.size() &&
             name.compare(name.size() - short_name.size() - 1, std::string::npos, "\\" + short_name) == 0);
        if (named) return status;
        // The first row with a name serves when no row matches the wanted name; nothing is
        // returned only when no row has one.
        if (!first) first = status;
    }
    return first;
}

std::string task_state_words(const ScheduleEntry& entry) {
    const std::string unknown = "not known";
    // task_state writes "not known: " and a reason when a query fails. This turns such a state
    // into words for the user and fills in a general reason when it is empty or has none.
    if (entry.state.empty() || entry.state.rfind(unknown, 0) == 0) {
        // "not known" has 9 characters, so the colon is at 9 and the reason starts at 11; the size
        // test makes sure that something stands there.
        const std::string why = entry.state.size() > unknown.size() + 2 && entry.state[unknown.size()] == ':'
                                    ? entry.state.substr(unknown.size() + 2)
                                    : std::string("Task Scheduler does not say");
        return "Task Scheduler task, state not known: " + why;
    }
    // Lower case serves the comparisons alone; the messages repeat the word as Task Scheduler gave
    // it.
    const std::string status = to_lower(entry.state);
    // schtasks' words for a task that has no next run.
    const bool no_next =
        entry.next.empty() || to_lower(entry.next) == "n/a" || to_lower(entry.next) == "disabled";
    if (status == "disabled") return "Task Scheduler task, not active (Task Scheduler: " + entry.state + ")";
    if (status == "ready" || status == "running" || status == "queued") {
        const std::string now = status == "ready" ? "" : (status == "running" ? "running now, " : "queued, ");
        // A ready task adds no word of its own. A running one whose next run is "N/A" gives "Task
        // Scheduler task, running now, but Task Scheduler reports no next run".
        return "Task Scheduler task, " + now +
               (no_next ? std::string("but Task Scheduler reports no next run") : "next run " + entry.next);
    }
    // Words of another language, as Task Scheduler gives them.
    return "Task Scheduler task, status " + entry.state +
           (no_next ? std::string(", no next run reported") : ", next run " + entry.next);
}

// The record directory gets its trailing separator here because record_path appends the file name
// directly.
TaskScheduler::TaskScheduler(CommandRunner& commands, ScheduleTarget target, std::string record_directory,
                             std::string launcher_home)
    : m_commands(commands), m_target(std::move(target)),
      m_record_directory(with_trailing_separator(record_directory)),
      m_launcher_home(std::move(launcher_home)) {}

// The folder CorvaneSync under LOCALAPPDATA, or an empty text when that variable is unset, empty
// or not an absolute path. With an empty text, unwritable_reason accepts no CORVANESYNC_HOME at
// all.
std::string TaskScheduler::default_launcher_home() {
    const char* local = environment_value("LOCALAPPDATA");
    if (!local || !*local || !path_of(local).is_absolute()) return "";
    return text_of(path_of(local) / "CorvaneSync");
}

// Creating, querying and deleting a task all use this name. If its form changed, tasks registered
// before would no longer be found.
std::string TaskScheduler::task_name(int list) const {
    return std::string(kTaskFolder) + installation_tag(m_target.installation) + "list" + std::to_string(list);
}

// Named like the task, so that each list of an installation has one record. It is both the file
// schtasks reads on creation and what entries falls back on.
std::string TaskScheduler::record_path(int list) const {
    return m_record_directory + installation_tag(m_target.installation) + "list" + std::to_string(list) +
           ".xml";
}

// Also the mark of ownership: entries lists a task only when its description equals this text
// exactly, so a change of wording would hide the tasks registered before.
std::string TaskScheduler::task_description(int list) const {
    return "corvanesync-schedule: list " + std::to_string(list) + " of " + m_target.installation;
}

// Writes the definition that schtasks /Create reads: a weekly trigger, the user's own rights, and
// the launcher with the list number as its one argument. The given date is where the trigger
// begins; the day elements decide on which days it starts.
std::string TaskScheduler::task_xml(const ScheduleEntry& entry, int year, int month, int day) const {
    char boundary[64];
    // 19 December 2026 and 18:30 give "2026-12-19T18:30:00". Without a zone suffix Task Scheduler
    // takes it as local time, and read_task_definition finds the time of day after the T.
    std::snprintf(boundary, sizeof boundary, "%04d-%02d-%02dT%02d:%02d:00", year, month, day, entry.hour,
                  entry.minute);
    std::string days;
    // Days 17 give the elements Monday and Friday, in the order of the week.
    for (int d = 0; d < 7; ++d)
        if (entry.days & (1u << d)) days += std::string("          <") + kDayElements[d] + " />\r\n";
    const std::string folder = text_of(path_of(m_target.installation) / "Feedlet");
    // The declared encoding has to match utf16_file_text, which add uses to write this text.
    // InteractiveToken runs the task only while the user is logged on and needs no stored
    // password; LeastPrivilege asks for no raised rights. IgnoreNew drops a start while the last
    // run is still going, and StartWhenAvailable makes up for a start missed while the computer
    // was off. The battery settings let a laptop run it unplugged.
    return "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
           "<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\r\n"
           "  <RegistrationInfo>\r\n"
           "    <Description>" +
           xml_text(task_description(entry.list)) +
           "</Description>\r\n"
           "  </RegistrationInfo>\r\n"
           "  <Triggers>\r\n"
           "    <CalendarTrigger>\r\n"
           "      <StartBoundary>" +
           boundary +
           "</StartBoundary>\r\n"
           "      <Enabled>true</Enabled>\r\n"
           "      <ScheduleByWeek>\r\n"
           "        <DaysOfWeek>\r\n" +
           days +
           "        </DaysOfWeek>\r\n"
           "        <WeeksInterval>1</WeeksInterval>\r\n"
           "      </ScheduleByWeek>\r\n"
           "    </CalendarTrigger>\r\n"
           "  </Triggers>\r\n"
           "  <Principals>\r\n"
           "    <Principal id=\"Author\">\r\n"
           "      <LogonType>InteractiveToken</LogonType>\r\n"
           "      <RunLevel>LeastPrivilege</RunLevel>\r\n"
           "    </Principal>\r\n"
           "  </Principals>\r\n"
           "  <Settings>\r\n"
           "    <MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>\r\n"
           "    <DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>\r\n"
           "    <StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>\r\n"
           "    <StartWhenAvailable>true</StartWhenAvailable>\r\n"
           "    <RunOnlyIfNetworkAvailable>false</RunOnlyIfNetworkAvailable>\r\n"
           "    <Enabled>true</Enabled>\r\n"
           "    <ExecutionTimeLimit>" +
           kExecutionTimeLimit +
           "</ExecutionTimeLimit>\r\n"
           "  </Settings>\r\n"
           "  <Actions Context=\"Author\">\r\n"
           "    <Exec>\r\n"
           "      <Command>" +
           xml_text(m_target.launcher) +
           "</Command>\r\n"
           "      <Arguments>" +
           std::to_string(entry.list) +
           "</Arguments>\r\n"
           "      <WorkingDirectory>" +
           xml_text(folder) +
           "</WorkingDirectory>\r\n"
           "    </Exec>\r\n"
           "  </Actions>\r\n"
           "</Task>\r\n";
}

// Says why a task could not start this installation; an empty text means that it can. add asks
// before it touches the record or Task Scheduler, so a refusal leaves nothing behind.
std::string TaskScheduler::unwritable_reason() const {
    std::vector<std::pair<std::string, std::string>> texts{
        {"the installation's folder", m_target.installation}, {"the launcher's path", m_target.launcher}};
    for (const auto& [what, text] : texts) {
        if (has_control_character(text))
            return what + " \"" + shown(text) +
                   "\" holds a control character (such as a line break), which no task can carry safely; "
                   "rename "
                   "the folder or choose another installation";
        // utf16_file_text decodes without checking, so malformed bytes would register a path that
        // does not exist.
        if (!is_valid_utf8(text)) return what + " \"" + shown(text) + "\" is not valid UTF-8";
    }
    if (!path_of(m_target.launcher).is_absolute())
        return "the launcher's path \"" + m_target.launcher + "\" is not absolute";
    // A task has no environment: the launcher must find the installation by itself.
    for (const auto& [name, value] : m_target.environment) {
        // The one variable that may be left out is CORVANESYNC_HOME when it names the folder the
        // launcher uses anyway. Both paths are normalised as text and compared without letter
        // case, so "C:\Data\.\Sync" equals "c:\data\sync". The first other variable ends the check
        // with a reason, whatever its value.
        if (name == "CORVANESYNC_HOME" && !m_launcher_home.empty() &&
            to_lower(text_of(path_of(value).lexically_normal())) ==
                to_lower(text_of(path_of(m_launcher_home).lexically_normal())))
            continue;
        return name + " names this installation (" + value +
               "), and a Task Scheduler task cannot give its launcher a variable: the scheduled run would "
               "work on another installation. Schedule the installation the launcher finds by itself (" +
               (m_launcher_home.empty() ? std::string("%LOCALAPPDATA%\\CorvaneSync") : m_launcher_home) +
               ") or a portable one";
    }
    return "";
}

CommandResult TaskScheduler::schtasks(const std::vector<std::string>& arguments) {
    return m_commands.run(arguments);
}

// Fills the entry's state and next run from Task Scheduler's present answer. When that fails it
// returns false, with the reason in the state and also in failure, unless that is null, as entries
// passes it.
bool TaskScheduler::task_state(int list, ScheduleEntry& entry, std::string* failure) {
    // /V brings the detailed columns and /NH leaves out the headings; read_task_status counts on
    // this layout.
    const std::vector<std::string> query{"schtasks", "/Query", "/TN", task_name(list),
                                         "/FO",      "CSV",    "/V",  "/NH"};
    const CommandResult run = schtasks(query);
    // Cleared first, so that a failed query does not leave an earlier time beside a state that is
    // not known.
    entry.next.clear();
    if (!succeeded(run)) {
        entry.state = "not known: " + failure_text(query, run);
        if (failure) *failure = failure_text(query, run);
        return false;
    }
    const std::optional<TaskStatus> status = read_task_status(run.output, task_name(list));
    if (!status || status->status.empty()) {
        entry.state = "not known: schtasks /Query gives no answer";
        if (failure) *failure = "schtasks /Query gave no row for " + task_name(list);
        return false;
    }
    entry.state = status->status;
    entry.next = status->next_run;
    return true;
}

// Registers or replaces the task of a list. The input is checked first, then the record is
// written, then schtasks reads it, and last the state is asked for. When writing or registering
// fails, the old record is put back, so that it goes on describing the task registered before.
ScheduleResult TaskScheduler::add(const std::string& list_text, const std::string& time,
                                  const std::string& days_text, bool cron) {
    ScheduleResult result;
    // Sets the status for bad input, adds the line and returns a copy of the result, so that a
    // check can end the method in one statement.
    auto bad = [&](const std::string& line) {
        result.status = 2;
        result.lines.push_back("corvanesync-schedule: " + line);
        return result;
    };
    std::optional<ScheduleEntry> checked = checked_schedule(list_text, time, days_text, result);
    if (!checked) return result;
    if (cron) return bad("Windows has no crontab; the schedule is a Task Scheduler task");
    const std::string unwritable = unwritable_reason();
    if (!unwritable.empty()) return bad(unwritable + "; nothing was written");
    ScheduleEntry entry = *checked;
    entry.task = true;
    const int list = entry.list;

    std::tm today{};
    const std::time_t now = std::time(nullptr);
    // The date is needed for the trigger's start boundary, so without it no definition can be
    // written.
    if (!local_time(now, today)) {
        result.status = 1;
        result.lines.push_back("corvanesync-schedule: the local date is not known");
        return result;
    }
    const std::string record = record_path(list);
    // Has to be read before the new record is written over it; restore_record needs these bytes.
    const std::optional<std::string> previous = record_bytes(record);
    std::error_code ec;
    fs::create_directories(path_of(m_record_directory), ec);
    try {
        AtomicTextFile file(record);
        // tm_year counts from 1900 and tm_mon from 0.
        file.write(utf16_file_text(task_xml(entry, today.tm_year + 1900, today.tm_mon + 1, today.tm_mday)));
        file.commit();
    } catch (const AppError& e) {
        restore_record(record, previous);
        result.status = 1;
        result.lines.push_back("corvanesync-schedule: " + e.description());
        return result;
    }
    // The record must be committed by now, as schtasks opens it by its path. /F replaces a task of
    // the same name; without it schtasks would ask for confirmation, which nobody is there to
    // answer.
    const std::vector<std::string> create{"schtasks", "/Create", "/TN", task_name(list),
                                          "/XML",     record,    "/F"};
    const CommandResult created = schtasks(create);
    if (!succeeded(created)) {
        restore_record(record, previous);
        result.status = 1;
        result.lines.push_back("corvanesync-schedule: Task Scheduler did not take the task of list " +
                               std::to_string(list) + " (" + failure_text(create, created) + ")");
        return result;
    }
    std::string failure;
    // The bracket stays open on purpose: each of the two messages below closes it in its own way.
    const std::string when = "List " + std::to_string(list) + " runs " + week_days_text(entry.days) +
                             " at " + time_text(entry.hour, entry.minute) + " (Task Scheduler task " +
                             task_name(list);
    // The task is registered at this point, so a query that fails is told in the line but leaves
    // the status at 0.
    if (!task_state(list, entry, &failure)) {
        result.lines.push_back(when + "); Task Scheduler does not report its state (" + failure + ")");
        return result;
    }
    result.lines.push_back(
        when + ": " + entry.state + "); " +
        (entry.next.empty() ? std::string("Task Scheduler reports no next run") : "next run " + entry.next));
    return result;
}

// Deletes the task first and its record only afterwards. What a failed deletion means depends on
// whether schtasks was started and whether a record was there.
ScheduleResult TaskScheduler::remove(const std::string& list_text) {
    ScheduleResult result;
    std::optional<int> list = checked_list_number(list_text, result);
    if (!list) return result;
    const std::string record = record_path(*list);
    std::error_code ec;
    // Noted before the deletion, because it later tells "had no schedule" from "could not be
    // deleted".
    const bool recorded = fs::is_regular_file(path_of(record), ec);
    const std::vector<std::string> remove{"schtasks", "/Delete", "/TN", task_name(*list), "/F"};
    const CommandResult removed = schtasks(remove);
    if (succeeded(removed)) {
        fs::remove(path_of(record), ec);
        result.lines.push_back("List " + std::to_string(*list) + " is no longer scheduled");
        return result;
    }
    // schtasks did not run, so nothing is known about the task, and the record stays for another
    // attempt.
    if (!removed.started) {
        result.status = 1;
        result.lines.push_back("corvanesync-schedule: " + failure_text(remove, removed));
        return result;
    }
    if (!recorded) {
        // No task of ours was made for the list here, and Task Scheduler knows none by its name.
        result.lines.push_back("List " + std::to_string(*list) + " has no schedule of this installation");
        return result;
    }
    // The task may have been deleted in Task Scheduler already; the record goes, the failure is told.
    fs::remove(path_of(record), ec);
    result.status = 1;
    result.lines.push_back("corvanesync-schedule: " + failure_text(remove, removed) +
                           "; if Task Scheduler still shows the task " + task_name(*list) +
                           ", delete it there (Task Scheduler Library, folder CorvaneSync)");
    return result;
}

// The moment is not used, because the next run comes from schtasks and is not computed here. Each
// list costs one query, and a second one for its state when it is scheduled.
std::vector<ScheduleEntry> TaskScheduler::entries(std::time_t) {
    std::vector<ScheduleEntry> found;
    for (int list = 1; list <= 9; ++list) {
        // The definition Task Scheduler holds, else the one this installation registered.
        const std::vector<std::string> query{"schtasks", "/Query", "/TN", task_name(list), "/XML"};
        const CommandResult run = schtasks(query);
        std::optional<TaskDefinition> definition;
        // A cut answer is passed over because the reader accepts a text that ends early and would
        // return a definition with fields left out.
        if (succeeded(run) && !run.cut) definition = read_task_definition(run.output);
        const std::optional<std::string> record = record_bytes(record_path(list));
        // With the record in its place, a task that was deleted in Task Scheduler is still listed;
        // its state then says why it is not known.
        if (!definition && record) definition = read_task_definition(*record);
        // Leaves out tasks that carry another description and those without a readable time of
        // day, which could not be shown as a schedule.
        if (!definition || definition->description != task_description(list) || !definition->time) continue;
        ScheduleEntry entry{
            list, definition->days, definition->time->first, definition->time->second, false, {}, {}, true};
        // The return value is not needed: after a failure the entry's state holds the reason, and
        // the schedule is listed all the same.
        task_state(list, entry, nullptr);
        found.push_back(entry);
    }
    return found;
}

// The full task name is part of the line so that the user can find the task in Task Scheduler.
std::string TaskScheduler::entry_line(const ScheduleEntry& entry) const {
    return "List " + std::to_string(entry.list) + ": " + week_days_text(entry.days) + " " +
           time_text(entry.hour, entry.minute) + " (" + task_name(entry.list) + "), " +
           schedule_state_words(entry);
}

} // namespace corvane
