// The status of the data files of a download list: for each issue and period its local data file's
// last date, number of rows and modification time, the newest last date of each period, and the
// files that end before it or cannot be read; and the texts that report them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace corvane {

// One data file of the list: the issue, the period and where its local data file lies.
struct DataFileRef {
    std::string issue_name;
    std::string symbol; // the issue's symbol as the list holds it
    std::string period; // "Daily" ... "Quarterly"
    std::string file_name;
    std::string path;
};

struct DataFileStatus {
    enum class State { Current, Behind, Missing, Unreadable };
    DataFileRef file;
    State state = State::Missing;
    std::int32_t last_date = 0; // YYYYMMDD of the last complete row; 0 when there is none
    long long rows = -1;        // -1 when the rows were not counted
    bool has_modified = false;
    std::int64_t modified = 0; // seconds since the epoch
    // Why the file is missing or unreadable, or that it ends with a row cut short.
    std::string problem;
};

struct DataStatusSummary {
    std::vector<DataFileStatus> files;
    // Per period, the newest last date of the list's files (absent when no file of it has a row).
    std::map<std::string, std::int32_t> newest;
    int behind = 0;
    int missing_or_unreadable = 0;
};

// The row counts of files as they were when counted, so that a file counts its rows again only
// when it changed: counting reads a file whole, the last date only its end.
class RowCounts {
  public:
    struct Identity {
        std::uint64_t device = 0, inode = 0;
        std::int64_t size = 0, modified_ns = 0;
        bool operator==(const Identity&) const = default;
    };
    // The count kept for the path, when the file is still the one counted.
    const long long* find(const std::string& path, const Identity& identity) const;
    void keep(const std::string& path, const Identity& identity, long long rows);

  private:
    struct Kept {
        Identity identity;
        long long rows = 0;
    };
    std::map<std::string, Kept> m_kept;
};

// Reads the tail of every file and compares each with its period's newest date. With `counts` the
// rows of each file are counted too (or taken from the counts kept for a file that did not change);
// without, they stay -1 and no file is read beyond its end.
DataStatusSummary summarize_data_files(const std::vector<DataFileRef>& files, RowCounts* counts = nullptr);

// Puts the files a user must act on first: the missing and unreadable ones, then those behind, then
// current ones whose last row is cut short, then the rest; each group keeps the order it had (the
// list's), so that the issues behind are still named in list order.
void put_files_to_act_on_first(DataStatusSummary& summary);

// A date YYYYMMDD as "18 Dec 2026"; empty for 0.
std::string date_caption(std::int32_t date);

// The page's caption: "2 of 24 data files end before 18 Dec 2026", with the missing or unreadable
// ones after it; "All 24 data files end on 18 Dec 2026" when none is behind.
std::string data_status_caption(const DataStatusSummary& summary);

// The line that names the issues whose files end before the newest date of their period, for
// example "2 issues end before 18 Dec 2026: $ABC (Daily 17 Dec 2026), XYZ (Daily 17 Dec 2026)."
// Empty when none does.
std::string lagging_issues_line(const DataStatusSummary& summary);

// The first date a span of the chart shows, for a file whose last row is of `last_date`: the span
// "3 Months", "1 Year", "5 Years" before it; 0 (everything) for "All" and any other text.
std::int32_t span_start(std::int32_t last_date, const std::string& span);

} // namespace corvane
