// The generated market: one issue's daily composite statistics rows drawn from its state, the
// week, month and quarter rows made from the daily ones, and the text form of a row.
#pragma once

#include "tools/corvanefiles-server/calendar.h"
#include "tools/corvanefiles-server/issue_table.h"

#include <array>
#include <cstdint>
#include <string>

namespace corvane::demo {

// One row of 68 columns. Prices are held in cents, percentages in hundredths, everything else as
// whole numbers; column 0 holds the period code as a character, column 2 (the date text) is made
// from column 1 when the row is written.
using Row = std::array<std::int64_t, 68>;

namespace col {
enum : int {
    Period = 0,
    Date = 1,
    Open = 3,
    High = 4,
    Low = 5,
    Close = 6,
    Upper = 7,
    Pivot = 8,
    Lower = 9,
    UpTrends = 10,
    NewUpTrends = 11,
    DownTrends = 12,
    NewDownTrends = 13,
    TotalVolume = 14,
    Advances = 15,
    Declines = 16,
    UpVolume = 17,
    DownVolume = 18,
    NewHighs = 19,
    NewLows = 20,
    Traded = 21,
    Unchanged = 22,
    PercentAbove200 = 23, // then 30, 18, 9, 4
    Above200 = 28,        // then Below200, Equal200, Above30, ... Equal4: three columns per average
    QNewHighs = 43,
    QNewLows = 44,
    NewHighs1stDay = 45,
    NewLows1stDay = 46,
    QNewHighs1stDay = 47,
    QNewLows1stDay = 48,
    EqOpen = 49,
    EqHigh = 50,
    EqLow = 51,
    EqClose = 52,
    TradeVolume = 53,
    FV2 = 54,
};
}
constexpr int kAverages = 5; // 200, 30, 18, 9 and 4 periods, in column order

enum class PeriodKind { Daily = 0, Weekly = 1, Monthly = 2, Quarterly = 3 };
constexpr const char* kPeriodNames[4] = {"Daily", "Weekly", "Monthly", "Quarterly"};
constexpr char kPeriodCodes[4] = {'D', 'W', 'M', 'Q'};

// The running week, month or quarter of an issue: what its row needs of the days so far.
struct SpanTotals {
    bool open = false;
    std::int64_t days = 0;
    std::int64_t open_px = 0, high = 0, low = 0, eq_open = 0, eq_high = 0, eq_low = 0;
    std::int64_t total_volume = 0, up_volume = 0, down_volume = 0, trade_volume = 0;
    std::array<std::int64_t, 8> most{}; // the largest daily new-high and new-low counts
    std::int64_t previous_close = 0;    // close of the span's last row, 0 before the first
};

// Everything the next day's row of an issue depends on.
struct IssueState {
    std::int64_t close = 0, eq_close = 0;
    std::array<double, kAverages> average{};
    std::int64_t ad_line = 0;
    std::array<SpanTotals, 3> spans{}; // week, month, quarter
};

IssueState initial_state(const IssueSpec& issue);

// The issue's daily row of the trading day; moves the state on to that day. `key` keys the day's
// random values (the same key gives the same row).
Row next_daily_row(const IssueSpec& issue, IssueState& state, DayNumber day, std::uint64_t key);

// Adds the daily row to the span totals. When the day closes the span, returns true and fills
// `row` with the span's row (period code and date of that day), and starts a new span.
bool add_to_span(const IssueSpec& issue, SpanTotals& span, PeriodKind period, const Row& daily, DayNumber day,
                 bool closes, std::uint64_t key, Row& row);

// The random key of an issue's values of one day and period.
std::uint64_t row_key(std::uint64_t seed, int issue_index, DayNumber day, PeriodKind period);

// Appends the row as 68 comma-separated fields (no line end).
void append_row(std::string& out, const Row& row);
// The heading line of a composite statistics file (68 names, no line end).
const std::string& heading_line();

} // namespace corvane::demo
