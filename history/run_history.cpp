// The run history file and the failure files of the last runs.
#include "history/run_history.h"

#include "base/app_error.h"
#include "base/utf8_path.h"
#include "files/text_files.h"
#include "platform/files.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace corvane {

namespace fs = std::filesystem;

namespace {

// A field as the field reader takes it back: in double quotes when it holds a comma or a quote
// (a quote becomes an apostrophe, which the reader cannot tell from the end of the field).
std::string csv_field(std::string text) {
    std::replace(text.begin(), text.end(), '"', '\'');
    // A record must stay on one line because the file is read back line by line, so line breaks
    // inside a field become blanks.
    std::replace(text.begin(), text.end(), '\r', ' ');
    std::replace(text.begin(), text.end(), '\n', ' ');
    if (text.find(',') == std::string::npos) return text;
    return "\"" + text + "\"";
}

std::string seconds_text(double seconds) {
    char buffer[32];
    // The value is rounded to tenths first: 83.27 becomes 832.7, then 833, then "83.3". to_chars
    // ignores the locale, so the decimal sign is a point and cannot split the field as a comma
    // would.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, std::round(seconds * 10) / 10,
                                std::chars_format::fixed, 1);
    return std::string(buffer, result.ptr);
}

std::string record_line(const RunRecord& r) {
    // The order must match kRunHistoryHeading and the indexes f[0] to f[7] in read_run_history.
    return csv_field(r.start) + "," + std::to_string(r.list) + "," + csv_field(r.list_name) + "," +
           csv_field(r.periods) + "," + std::to_string(r.updated) + "," + std::to_string(r.failed) + "," +
           seconds_text(r.elapsed_seconds) + "," + std::to_string(r.status);
}

// The fields of one line: split at commas outside double quotes, quotes dropped.
std::vector<std::string> split_fields(std::string_view line) {
    // Starting with one empty field makes an empty line count as one field, and "a,,b" as three.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (char c : line) {
        if (c == '"')
            quoted = !quoted;
        else if (c == ',' && !quoted)
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

bool to_int(const std::string& text, int& value) {
    auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number: "12x" and an empty field are both refused.
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// Writers of one installation's history take turns: an exclusive lock on its directory.
class HistoryTurn {
  public:
    explicit HistoryTurn(const std::string& directory) {
        files::Error ignored;
        // Errors are dropped here, so a directory that cannot be opened or locked does not keep
        // the run from being recorded.
        if (m_directory.open(directory, ignored)) m_directory.lock(files::LockMode::Exclusive, ignored);
    }

  private:
    files::Directory m_directory;
};

std::vector<std::string> read_lines(const std::string& path) {
    std::vector<std::string> lines;
    // A missing file counts as empty, which is how the first run on an installation starts its
    // files.
    if (!file_exists(path)) return lines;
    FieldReader file(path);
    std::string_view line;
    while (file.next_line(line))
        lines.emplace_back(line);
    return lines;
}

void replace_with_lines(const std::string& path, const std::vector<std::string>& lines) {
    AtomicTextFile file(path);
    for (const std::string& line : lines)
        file.write_line(line);
    file.commit();
}

} // namespace

std::string iso8601_local(const DateTime& t) {
    char buffer[40];
    int offset = t.utc_offset_minutes;
    // The sign is taken before the division, which would lose it for offsets under an hour: -30
    // gives "-00:30", and -210 gives "-03:30".
    char sign = offset < 0 ? '-' : '+';
    offset = std::abs(offset);
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second, sign, offset / 60, offset % 60);
    return buffer;
}

std::string failure_file_name(const std::string& start) {
    std::string name;
    for (char c : start)
        if (c != ':') name += c;
    return name + ".txt";
}

std::vector<RunRecord> read_run_history(const std::string& path) {
    std::vector<RunRecord> records;
    std::vector<std::string> lines;
    try {
        lines = read_lines(path);
    } catch (const AppError&) {
        return records;
    }
    for (const std::string& line : lines) {
        std::vector<std::string> f = split_fields(line);
        // The heading has eight fields too, so it is told apart by its first one.
        if (f.size() != 8 || f[0] == "Start") continue;
        RunRecord r;
        r.start = f[0];
        r.list_name = f[2];
        r.periods = f[3];
        char* end = nullptr;
        r.elapsed_seconds = std::strtod(f[6].c_str(), &end);
        if (!to_int(f[1], r.list) || !to_int(f[4], r.updated) || !to_int(f[5], r.failed) ||
            !to_int(f[7], r.status))
            continue;
        records.push_back(std::move(r));
    }
    return records;
}

void add_run_record(const std::string& history_file, const std::string& failure_directory,
                    const RunRecord& record, const std::vector<std::string>& lines) {
    std::error_code ec;
    fs::create_directories(path_of(failure_directory), ec);
    // The directory has to exist before it can be locked. The object lives to the end of the
    // function, so both files are read and rewritten within one turn.
    HistoryTurn turn(failure_directory);

    // The run's lines; a second run that starts in the same second adds its own to the file.
    if (!ec) {
        const std::string failure_file =
            with_trailing_separator(failure_directory) + failure_file_name(record.start);
        std::vector<std::string> kept = read_lines(failure_file);
        // The empty line marks where the next run's lines begin; plain_run_lines and
        // Form1::TellUntoldFailure both depend on it.
        if (!kept.empty()) kept.emplace_back("");
        kept.insert(kept.end(), lines.begin(), lines.end());
        replace_with_lines(failure_file, kept);
        std::vector<fs::path> files;
        for (const fs::directory_entry& entry : fs::directory_iterator(path_of(failure_directory), ec))
            if (entry.path().extension() == ".txt" && entry.is_regular_file(ec))
                files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        // Names sort by start, so the first ones go: with 53 files and 50 kept, i runs from 0 to
        // 2. Adding to i avoids a subtraction that would wrap around with fewer than 50 files.
        for (std::size_t i = 0; i + kRunHistoryFailureFilesKept < files.size(); ++i)
            fs::remove(files[i], ec);
    }

    // The file is rebuilt from the records that could be read, so lines passed over by
    // read_run_history disappear from it here.
    std::vector<std::string> history;
    for (const RunRecord& r : read_run_history(history_file))
        history.push_back(record_line(r));
    history.push_back(record_line(record));
    if (history.size() > kRunHistoryRecordsKept)
        history.erase(history.begin(), history.end() - static_cast<std::ptrdiff_t>(kRunHistoryRecordsKept));
    // The heading goes in after the trimming, so it neither counts as a record nor gets cut off.
    history.insert(history.begin(), kRunHistoryHeading);
    replace_with_lines(history_file, history);
}

std::vector<std::string> read_failure_lines(const std::string& failure_directory, const std::string& start) {
    try {
        return read_lines(with_trailing_separator(failure_directory) + failure_file_name(start));
    } catch (const AppError&) {
        return {};
    }
}

std::vector<std::string> plain_run_lines(const std::vector<std::string>& lines) {
    std::vector<std::string> plain;
    bool log_lines = false;
    for (const std::string& line : lines) {
        // The empty line ends the log section before the line is judged, so it is kept itself and
        // still separates the runs. Summary, reason, heading, log line, empty line, second summary
        // comes out as summary, reason, empty line, second summary.
        if (line.empty()) log_lines = false;
        if (line == kLogLinesHeading) log_lines = true;
        if (!log_lines) plain.push_back(line);
    }
    return plain;
}

} // namespace corvane
