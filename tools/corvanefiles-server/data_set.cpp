// Generating a data set and moving it on by one trading day.
#include "tools/corvanefiles-server/data_set.h"

#include "base/utf8_path.h"

#include "tools/corvanefiles-server/data_set_state.h"
#include "tools/corvanefiles-server/issue_table.h"
#include "tools/corvanefiles-server/market_model.h"
#include "tools/corvanefiles-server/output_files.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace corvane::demo {

namespace fs = std::filesystem;

namespace {

// generate_data_set replays each issue's market from the first day to the last and writes its full
// files; advance_data_set reloads the saved state and runs the same next_day step once per issue.
// Both work on issues in parallel, each job changing only its own entry of state.issues, then
// write the per-set files and save the state last. Row keys come from seed, issue index, day and
// period, so a replay uses the same keys as the first run. The index of an issue must therefore
// stay the same between runs.
const Span kSpans[3] = {Span::Week, Span::Month, Span::Quarter};

std::string folder_path(const std::string& dir, const DataSetFolder& set) {
    return dir + "/" + set.folder + "/";
}

std::string full_file_name(const IssueSpec& issue, int period) {
    return issue.web_symbol + kPeriodNames[period] + "-CompositeStats.csv";
}

// Periods are numbered daily, week, month, quarter, so leaving out the quarter means stopping at
// 3.
int period_count(const IssueSpec& issue) {
    return issue.quarterly ? 4 : 3;
}

// The sets nest: an issue belongs to the set of its own tier and to those with a higher tier
// value.
bool in_set(const IssueSpec& issue, const DataSetFolder& set) {
    return static_cast<int>(issue.tier) <= static_cast<int>(set.tier);
}

// Keeps the newest kUpdateRows rows, oldest first; write_set_files copies them into the update
// files in that order.
void remember(LatestRows& latest, int period, std::string row) {
    latest[period].push_back(std::move(row));
    if (latest[period].size() > kUpdateRows) latest[period].pop_front();
}

// The rows of one trading day of an issue: its daily row and the span rows the day closes.
struct DayRows {
    std::array<Row, 4> rows;
    std::array<bool, 4> present{};
};

// Changes the market state, so it must be called once for each trading day, in order. The daily
// row is made first because the three span totals are fed from it.
DayRows next_day(const IssueSpec& issue, int index, std::uint64_t seed, IssueState& market, DayNumber day) {
    DayRows out;
    out.rows[0] = next_daily_row(issue, market, day, row_key(seed, index, day, PeriodKind::Daily));
    out.present[0] = true;
    for (int s = 0; s < 3; ++s) {
        // Period 0 is the daily one, so span s is period s + 1; kSpans has to keep the same order.
        const auto period = static_cast<PeriodKind>(s + 1);
        // Called every day for every span, not only on closing days, as the totals must take in
        // each daily row.
        out.present[s + 1] =
            add_to_span(issue, market.spans[s], period, out.rows[0], day, closes_span(kSpans[s], day),
                        row_key(seed, index, day, period), out.rows[s + 1]);
    }
    // The quarter's totals are still kept for such an issue, but its row is dropped, so callers
    // never write a fourth file for it.
    if (!issue.quarterly) out.present[3] = false;
    return out;
}

// Writes the issue's full files into the largest data set's folder and links them into the
// others that hold the issue.
void publish(const std::string& dir, const IssueSpec& issue, int period, const std::string& content,
             bool append) {
    // This file comes first, since the links in the smaller sets' folders are made from it.
    const std::string us = folder_path(dir, kDataSets[2]) + full_file_name(issue, period);
    if (append)
        append_atomically(us, content);
    else
        write_file_atomically(us, content);
    for (int s = 0; s < 2; ++s)
        if (in_set(issue, kDataSets[s]))
            link_atomically(us, folder_path(dir, kDataSets[s]) + full_file_name(issue, period));
}

// The issue's whole history from the first day to the last, written as full files.
IssueProgress write_history(const std::string& dir, const IssueSpec& issue, int index, std::uint64_t seed,
                            DayNumber first_day, DayNumber last_day) {
    IssueProgress progress;
    progress.market = initial_state(issue);
    std::array<std::string, 4> files;
    // Only an estimate for reserving memory: 1096 calendar days give 782 + 8 = 790 daily rows, and
    // the weekly file then reserves room for 790 / 5 + 4 = 162 rows of 480 bytes.
    const std::size_t days = static_cast<std::size_t>(last_day - first_day + 1) * 5 / 7 + 8;
    for (int p = 0; p < period_count(issue); ++p) {
        files[p].reserve((days / (p == 0 ? 1 : p == 1 ? 5 : p == 2 ? 21 : 63) + 4) * 480);
        files[p] = heading_line();
        files[p] += "\r\n";
    }
    std::string text;
    for (DayNumber day = trading_day_on_or_after(first_day); day <= last_day; day = next_trading_day(day)) {
        DayRows rows = next_day(issue, index, seed, progress.market, day);
        for (int p = 0; p < 4; ++p) {
            if (!rows.present[p]) continue;
            text.clear();
            append_row(text, rows.rows[p]);
            files[p] += text;
            files[p] += "\r\n";
            remember(progress.latest, p, text);
        }
    }
    for (int p = 0; p < period_count(issue); ++p)
        publish(dir, issue, p, files[p], false);
    // Records how far the full files reach; advance_data_set compares it with the previous last
    // day to choose between appending and rewriting.
    progress.files_day = last_day;
    return progress;
}

// Runs the job for every index on up to eight threads; the first failure is raised afterwards.
template <class Job> void for_each_issue(int count, Job job) {
    std::atomic<int> next{0};
    std::exception_ptr error;
    std::mutex error_mutex;
    auto worker = [&] {
        // The shared counter hands each index to exactly one thread. A job that throws does not
        // stop the rest; the remaining indexes still run.
        for (int i = next++; i < count; i = next++) {
            try {
                job(i);
            } catch (...) {
                std::lock_guard<std::mutex> lock(error_mutex);
                if (!error) error = std::current_exception();
            }
        }
    };
    // hardware_concurrency may return 0 when the number is unknown, which the clamp turns into 1.
    const int threads = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 8);
    std::vector<std::thread> pool;
    // Starts at 1 because the calling thread works too; with a single issue no extra thread is
    // made.
    for (int t = 1; t < std::min(threads, count); ++t)
        pool.emplace_back(worker);
    worker();
    for (std::thread& t : pool)
        t.join();
    // Raised only after every join, since the workers use this function's locals by reference.
    if (error) std::rethrow_exception(error);
}

std::string padded_key(const std::string& key) {
    std::string k = key;
    // Pads short keys but never cuts long ones. A four-letter symbol gets 11 spaces, and with the
    // caller's separator its row starts after 16 characters.
    if (k.size() < 15) k.resize(15, ' ');
    return k;
}

// Master files, update files and system message files of the three data sets.
void write_set_files(const std::string& dir, const std::vector<IssueSpec>& issues,
                     const DataSetState& state) {
    for (const DataSetFolder& set : kDataSets) {
        const std::string folder = folder_path(dir, set);
        std::string master;
        for (const IssueSpec& issue : issues)
            if (in_set(issue, set)) master += master_line(issue) + "\r\n";
        write_file_atomically(folder + set.master_file, master);
        for (int p = 0; p < 4; ++p) {
            std::string update;
            for (std::size_t i = 0; i < issues.size(); ++i) {
                // issues and state.issues are matched by position, so both must have the same
                // order and length.
                if (!in_set(issues[i], set) || (p == 3 && !issues[i].quarterly)) continue;
                for (const std::string& row : state.issues[i].latest[p]) {
                    update += padded_key(issues[i].web_symbol);
                    update += ' ';
                    update += row;
                    update += "\r\n";
                }
            }
            write_file_atomically(folder + "Update-" + kPeriodNames[p] + ".csv", update);
        }
        write_file_atomically(folder + "CVCSV_System.txt",
                              "0\r\nhttp://127.0.0.1/\r\nCorvaneFiles demo data service: data through " +
                                  date_text(state.last_day) + ".\r\nexit\r\n");
    }
}

// The issues advance leaves behind: the last ones of the standard set.
std::vector<bool> lagging_issues(const std::vector<IssueSpec>& issues, int lagging) {
    std::vector<bool> lag(issues.size(), false);
    int standard = 0;
    // Relies on the standard issues standing first in the table: counting stops at the first issue
    // of another tier.
    while (standard < static_cast<int>(issues.size()) && issues[standard].tier == DataSetTier::Standard)
        ++standard;
    // Marks from the end: with 10 standard issues and lagging 3, indexes 9, 8 and 7. A larger
    // number marks all standard issues, zero or less marks none.
    for (int i = standard - 1; i >= 0 && lagging > 0; --i, --lagging)
        lag[i] = true;
    return lag;
}

} // namespace

std::string state_file_path(const std::string& dir) {
    return dir + "/.corvanefiles-state";
}

void generate_data_set(const std::string& dir, const GenerateOptions& options) {
    // The fund symbols are four letters made from the names' initials: about 100,000 of them.
    if (options.issues < 1 || options.issues > 20000)
        throw std::runtime_error("--issues must be from 1 to 20000");
    if (options.since_year < 1950 || options.since_year > options.until_date / 10000)
        throw std::runtime_error("--since must be a year from 1950 to the last year of the data set");
    const std::vector<IssueSpec> issues = make_issue_table(options.issues, options.seed);
    std::error_code ec;
    fs::remove_all(path_of(dir + "/corvanefiles"), ec);
    for (const DataSetFolder& set : kDataSets) {
        fs::create_directories(path_of(folder_path(dir, set)), ec);
        if (ec) throw std::runtime_error("cannot create " + folder_path(dir, set) + ": " + ec.message());
    }
    DataSetState state;
    state.options = options;
    state.first_day = trading_day_on_or_after(day_number(options.since_year, 1, 1));
    const DayNumber until = day_of_date_number(options.until_date);
    if (until < 0) throw std::runtime_error("--until is no valid date");
    state.last_day = trading_day_on_or_before(until);
    // Sized before the threads start, so that each job assigns to an existing element and the
    // vector never reallocates under them.
    state.issues.resize(issues.size());
    for_each_issue(static_cast<int>(issues.size()), [&](int i) {
        state.issues[i] = write_history(dir, issues[i], i, options.seed, state.first_day, state.last_day);
    });
    write_set_files(dir, issues, state);
    save_state(state_file_path(dir), state);
}

AdvanceResult advance_data_set(const std::string& dir, int lagging) {
    DataSetState state = load_state(state_file_path(dir));
    // The table is not stored; it is made again from the saved issue count and seed, and its
    // positions must match the saved issues.
    const std::vector<IssueSpec> issues = make_issue_table(state.options.issues, state.options.seed);
    const std::vector<bool> lag = lagging_issues(issues, lagging);
    const DayNumber previous = state.last_day;
    const DayNumber day = next_trading_day(previous);
    std::atomic<int> rebuilt{0};
    for_each_issue(static_cast<int>(issues.size()), [&](int i) {
        IssueProgress& progress = state.issues[i];
        // Done for lagging issues as well, so that their market state and update rows move on
        // while only the full files stay behind.
        DayRows rows = next_day(issues[i], i, state.options.seed, progress.market, day);
        std::array<std::string, 4> text;
        for (int p = 0; p < 4; ++p) {
            if (!rows.present[p]) continue;
            append_row(text[p], rows.rows[p]);
            remember(progress.latest, p, text[p]);
        }
        // Leaves only this job. files_day keeps its old value, so the next call that does not hold
        // the issue back finds the mismatch and rewrites its files.
        if (lag[i]) return;
        if (progress.files_day == previous) {
            for (int p = 0; p < period_count(issues[i]); ++p)
                if (rows.present[p]) publish(dir, issues[i], p, text[p] + "\r\n", true);
            progress.files_day = day;
        } else {
            // Left behind earlier: the files are written whole, which gives the same state.
            IssueProgress whole = write_history(dir, issues[i], i, state.options.seed, state.first_day, day);
            // Only the day is taken over; market and latest rows were already moved on by next_day
            // above.
            progress.files_day = whole.files_day;
            ++rebuilt;
        }
    });
    state.last_day = day;
    write_set_files(dir, issues, state);
    save_state(state_file_path(dir), state);
    AdvanceResult result;
    result.day = day;
    // Counts the issues really marked, which can be fewer than the number asked for.
    result.lagging = static_cast<int>(std::count(lag.begin(), lag.end(), true));
    result.rebuilt = rebuilt;
    return result;
}

} // namespace corvane::demo
