// The status of a list's data files from their tails, and the texts that report it.
#include "records/data_status.h"

#include "base/app_error.h"
#include "platform/files.h"
#include "records/data_file_tail.h"

#include <algorithm>
#include <set>

namespace corvane {

namespace {

// Finds which data files of a list end earlier than the newest date of their period, and words the
// result for display. The summary is built in three passes: read each file's tail, take the newest
// date per period, then compare, since any later file can still raise that date. The text
// functions work from the finished summary alone and rely on its states, counters and newest dates
// agreeing. Dates are YYYYMMDD integers, so comparing the integers compares the dates.
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The one newest date of the files behind, or 0 when they lag behind different dates.
std::int32_t common_newest(const DataStatusSummary& summary) {
    // The set merges equal dates: two periods that both end on 20261218 leave one entry, which is
    // returned. The lookup with at() finds its period because a file is marked Behind only when
    // that period has a newest date.
    std::set<std::int32_t> dates;
    for (const DataFileStatus& file : summary.files)
        if (file.state == DataFileStatus::State::Behind) dates.insert(summary.newest.at(file.file.period));
    return dates.size() == 1 ? *dates.begin() : 0;
}

std::string before_text(const DataStatusSummary& summary) {
    std::int32_t newest = common_newest(summary);
    return newest ? "before " + date_caption(newest) : "before the newest date of their period";
}

} // namespace

std::string date_caption(std::int32_t date) {
    if (date <= 0) return "";
    // For 20261218 the divisions give month 12, day 18 and year 2026. A month outside 1 to 12 is
    // printed as a number, which also keeps the index inside kMonths.
    int month = date / 100 % 100;
    std::string text = std::to_string(date % 100) + " ";
    text += month >= 1 && month <= 12 ? kMonths[month - 1] : std::to_string(month);
    return text + " " + std::to_string(date / 10000);
}

// Null means either an unknown path or a file whose identity changed. The pointer leads into the
// map, and a later keep for the same path overwrites the count it points to.
const long long* RowCounts::find(const std::string& path, const Identity& identity) const {
    auto it = m_kept.find(path);
    return it != m_kept.end() && it->second.identity == identity ? &it->second.rows : nullptr;
}

// Replaces an older entry for the path, so a changed file does not leave its former count behind.
void RowCounts::keep(const std::string& path, const Identity& identity, long long rows) {
    m_kept[path] = Kept{identity, rows};
}

DataStatusSummary summarize_data_files(const std::vector<DataFileRef>& files, RowCounts* counts) {
    DataStatusSummary summary;
    summary.files.reserve(files.size());
    for (const DataFileRef& ref : files) {
        DataFileStatus status;
        status.file = ref;
        files::FileStatus st;
        files::Error error;
        // Anything but a regular file, such as a directory, counts as missing too.
        if (!files::status(ref.path, st, error) || st.type != files::FileType::Regular) {
            status.state = DataFileStatus::State::Missing;
            status.problem = "no data file";
            summary.files.push_back(std::move(status));
            continue;
        }
        status.has_modified = true;
        status.modified = st.modified.seconds;
        // Taken before the tail is read. If the file grows in between, the count is kept under the
        // old size, so the next call finds no match and counts again.
        const RowCounts::Identity identity{st.device, st.file_id, static_cast<std::int64_t>(st.size),
                                           st.modified.total_nanoseconds()};
        try {
            const long long* kept = counts ? counts->find(ref.path, identity) : nullptr;
            // The tail is read even when a count is kept, since the last date is not kept; only
            // the counting is saved.
            DataFileTail tail = read_data_file_tail(ref.path, counts && !kept);
            if (kept)
                status.rows = *kept;
            else if (counts)
                counts->keep(ref.path, identity, status.rows = tail.rows);
            status.last_date = tail.has_row ? tail.row.RowDate() : 0;
            // Provisional: the last pass may still change it to Behind.
            status.state = DataFileStatus::State::Current;
            if (tail.ends_inside_row) status.problem = "the last row is cut short";
        } catch (const AppError& e) {
            // The error stays with this file and the loop goes on to the next. Its last date
            // remains 0 and its rows -1, as both are set only after a successful read.
            status.state = DataFileStatus::State::Unreadable;
            status.problem = "Error " + std::to_string(e.number()) + " - " + e.description();
        }
        summary.files.push_back(std::move(status));
    }
    for (const DataFileStatus& status : summary.files) {
        // Skipping files without rows keeps a period that has only such files out of the map, and
        // an empty map later means that no file has a row.
        if (status.state != DataFileStatus::State::Current || status.last_date == 0) continue;
        std::int32_t& newest = summary.newest[status.file.period];
        if (status.last_date > newest) newest = status.last_date;
    }
    for (DataFileStatus& status : summary.files) {
        if (status.state == DataFileStatus::State::Current) {
            // With Daily files ending on 20261218 and 20261217, the second is behind. In a period
            // without an entry no file is.
            auto it = summary.newest.find(status.file.period);
            // A file that holds only its heading ends before any file that has rows.
            if (it != summary.newest.end() && status.last_date < it->second) {
                status.state = DataFileStatus::State::Behind;
                ++summary.behind;
            }
        } else {
            ++summary.missing_or_unreadable;
        }
    }
    return summary;
}

void put_files_to_act_on_first(DataStatusSummary& summary) {
    const auto rank = [](const DataFileStatus& file) {
        switch (file.state) {
        case DataFileStatus::State::Missing:
        case DataFileStatus::State::Unreadable:
            return 0;
        case DataFileStatus::State::Behind:
            return 1;
        case DataFileStatus::State::Current:
            // A current file has a problem text only when its last row is cut short, so that text
            // is enough to rank it ahead of the others.
            return file.problem.empty() ? 3 : 2;
        }
        return 3;
    };
    std::stable_sort(summary.files.begin(), summary.files.end(),
                     [&rank](const DataFileStatus& a, const DataFileStatus& b) { return rank(a) < rank(b); });
}

std::string data_status_caption(const DataStatusSummary& summary) {
    const std::size_t total = summary.files.size();
    if (total == 0) return "The loaded list has no data files to check.";
    const std::string of_total = " of " + std::to_string(total) + (total == 1 ? " data file" : " data files");
    const int bad = summary.missing_or_unreadable;
    const std::string bad_text = bad == 1 ? " is missing or unreadable" : " are missing or unreadable";
    // The order of the cases matters: files behind come first and carry the bad ones along, as in
    // "2 of 24 data files end before 18 Dec 2026; 1 is missing or unreadable". The "All" texts
    // further down are reached only when both counters are 0.
    if (summary.behind > 0) {
        std::string text = std::to_string(summary.behind) + of_total +
                           (summary.behind == 1 ? " ends " : " end ") + before_text(summary);
        if (bad > 0) text += "; " + std::to_string(bad) + bad_text;
        return text;
    }
    if (bad > 0) return std::to_string(bad) + of_total + bad_text;
    const std::string all =
        total == 1 ? "The data file ends on " : "All " + std::to_string(total) + " data files end on ";
    if (summary.newest.empty())
        return (total == 1 ? "The data file holds no"
                           : "None of the " + std::to_string(total) + " data files holds") +
               std::string(total == 1 ? " row" : " a row");
    // With nothing behind, files with rows end on their period's newest date, so one distinct date
    // here means the periods agree as well.
    std::set<std::int32_t> dates;
    for (const auto& [period, date] : summary.newest) dates.insert(date);
    if (dates.size() == 1) return all + date_caption(*dates.begin());
    return all + "the newest date of their period";
}

std::string lagging_issues_line(const DataStatusSummary& summary) {
    if (summary.behind == 0) return "";
    // One entry per issue, in list order, with each of its periods behind.
    std::vector<std::pair<std::string, std::string>> issues;
    for (const DataFileStatus& file : summary.files) {
        if (file.state != DataFileStatus::State::Behind) continue;
        std::string period =
            file.file.period + " " + (file.last_date ? date_caption(file.last_date) : std::string("no rows"));
        // Files are grouped by symbol, so the line counts issues, not files: one symbol behind in
        // Daily and Weekly gives one entry with both periods in its brackets. The linear search
        // keeps the order of first appearance.
        auto it = issues.begin();
        while (it != issues.end() && it->first != file.file.symbol)
            ++it;
        if (it == issues.end())
            issues.emplace_back(file.file.symbol, period);
        else
            it->second += ", " + period;
    }
    std::string line = std::to_string(issues.size()) +
                       (issues.size() == 1 ? " issue ends " : " issues end ") + before_text(summary) + ": ";
    for (std::size_t i = 0; i < issues.size(); ++i)
        line += (i ? ", " : "") + issues[i].first + " (" + issues[i].second + ")";
    return line + ".";
}

// For 20260218 and "3 Months", month 2 - 3 = -1 wraps to 11 of 2025, giving 20251119. The added
// day is not carried into the next month: one year before 20261231 gives 20251232, which still
// sorts between 20251231 and 20260101.
std::int32_t span_start(std::int32_t last_date, const std::string& span) {
    if (last_date <= 0) return 0;
    int year = last_date / 10000, month = last_date / 100 % 100, day = last_date % 100;
    if (span == "3 Months") {
        month -= 3;
        if (month < 1) {
            month += 12;
            --year;
        }
    } else if (span == "1 Year") {
        --year;
    } else if (span == "5 Years") {
        year -= 5;
    } else {
        return 0;
    }
    // The day after the same day of the earlier month: a span holds its last date and what precedes
    // it within the span.
    return year * 10000 + month * 100 + day + 1;
}

} // namespace corvane
