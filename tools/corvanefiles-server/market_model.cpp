// The generated market: daily rows, span rows and their text form.
#include "tools/corvanefiles-server/market_model.h"

#include "tools/corvanefiles-server/random.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace corvane::demo {

namespace {

// In the order of the columns: index a belongs to PercentAbove200 + a and to the three columns
// from Above200 + 3 * a. next_daily_row also picks out index 0 (200 periods), 1 (30) and 4 (4) by
// position.
constexpr int kAveragePeriods[kAverages] = {200, 30, 18, 9, 4};

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
std::int64_t round_to_int(double v) {
    return static_cast<std::int64_t>(std::llround(v));
}
double clamp01(double v) {
    return std::clamp(v, 0.0, 1.0);
}

// Open, high, low, close in cents from the previous close and the day's move.
void make_prices(std::int64_t previous, double move, double gap, double reach_up, double reach_down,
                 std::int64_t& open, std::int64_t& high, std::int64_t& low, std::int64_t& close) {
    const double p = static_cast<double>(previous);
    // Open and close stay at 100 cents or more and the low at 1 or more, so later divisions by a
    // price never meet zero. Example: previous 10000, gap 0.002, move 0.01 and both reaches 0.01
    // give open 10020, close 10100, high 10100 + 101 = 10201 and low 10020 - 100 = 9920.
    open = std::max<std::int64_t>(100, round_to_int(p * (1 + gap)));
    close = std::max<std::int64_t>(100, round_to_int(p * (1 + move)));
    const std::int64_t top = std::max(open, close), bottom = std::min(open, close);
    high = top + round_to_int(static_cast<double>(top) * reach_up);
    low = std::max<std::int64_t>(1, bottom - round_to_int(static_cast<double>(bottom) * reach_down));
}

// Needs High, Low and Close set first. High 10201, low 9920 and close 10100 give range 281, pivot
// 30221 / 3 = 10073 (cut, not rounded), upper 10354 and lower 9792. A range wider than the pivot
// leaves the lower line at 1 cent.
void set_channel(Row& row) {
    const std::int64_t range = row[col::High] - row[col::Low];
    row[col::Pivot] = (row[col::High] + row[col::Low] + row[col::Close]) / 3;
    row[col::Upper] = row[col::Pivot] + range;
    row[col::Lower] = std::max<std::int64_t>(1, row[col::Pivot] - range);
}

// Advances, declines and unchanged of `traded` members for a move of the given strength.
void set_breadth(Row& row, Random& random, std::int64_t traded, double strength) {
    // From 0 to a fortieth of the traded members, so at most 12 of 500. A single member is never
    // unchanged.
    const std::int64_t unchanged =
        traded > 1 ? static_cast<std::int64_t>(random.below(static_cast<std::uint64_t>(traded / 40 + 1))) : 0;
    // A strength of 0 means an even split and each unit shifts it by 0.18. With strength 1, no
    // noise, 500 traded and 10 unchanged, p is 0.68 and 490 * 0.68 gives 333 advances, leaving 157
    // declines.
    const double p = std::clamp(0.5 + 0.18 * strength + 0.05 * random.normal(), 0.02, 0.98);
    const std::int64_t moved = traded - unchanged;
    row[col::Traded] = traded;
    row[col::Unchanged] = unchanged;
    row[col::Advances] = std::clamp<std::int64_t>(round_to_int(static_cast<double>(moved) * p), 0, moved);
    // Taken as the remainder, so that advances, declines and unchanged add up to the traded count
    // exactly.
    row[col::Declines] = moved - row[col::Advances];
}

// The limit itself can be drawn: 5 gives 0 to 5. A limit of 0 or less gives 0 and takes nothing
// from the stream.
std::int64_t draw_up_to(Random& random, std::int64_t limit) {
    return limit <= 0 ? 0 : static_cast<std::int64_t>(random.below(static_cast<std::uint64_t>(limit) + 1));
}

} // namespace

// Four slots per day keep the periods apart: day 100 uses 400 for daily up to 403 for quarterly.
// The index is raised by one because mix() multiplies its second value, and a 0 would drop out. A
// row's draws thus do not depend on how many rows were made before it.
std::uint64_t row_key(std::uint64_t seed, int issue_index, DayNumber day, PeriodKind period) {
    return mix(mix(seed, static_cast<std::uint64_t>(issue_index) + 1),
               static_cast<std::uint64_t>(day) * 4 + static_cast<std::uint64_t>(period));
}

// A start price of 125.5 becomes 12550 cents. The averages begin at that close, so the first day's
// distances come from its own move alone; the advance-decline line starts at 0 and the spans start
// closed.
IssueState initial_state(const IssueSpec& issue) {
    IssueState state;
    state.close = round_to_int(issue.start_price * 100);
    state.eq_close = state.close;
    state.average.fill(static_cast<double>(state.close));
    return state;
}

// Must be called day after day, since each row builds on the state the last one left. All draws
// come from one stream, so adding, removing or moving one changes the later values of the row and,
// through the state, the rows after it. Volatility and member count must be above zero, as both
// are divisors below.
Row next_daily_row(const IssueSpec& issue, IssueState& state, DayNumber day, std::uint64_t key) {
    Random random(key);
    const double vol = issue.volatility;
    Row row{};
    row[col::Period] = 'D';
    row[col::Date] = date_number(day);

    // A small daily drift of 0.03 percent plus noise: volatility 0.01 and a draw of 1 give 0.0103.
    const double move = 0.0003 + vol * random.normal();
    make_prices(state.close, move, 0.25 * vol * random.normal(), 0.6 * vol * std::fabs(random.normal()),
                0.6 * vol * std::fabs(random.normal()), row[col::Open], row[col::High], row[col::Low],
                row[col::Close]);
    set_channel(row);
    // The equal-weight series follows the main move by four fifths and adds noise of its own, so
    // the two run together without being the same.
    const double eq_move = 0.8 * move + 0.4 * vol * random.normal();
    make_prices(state.eq_close, eq_move, 0.25 * vol * random.normal(), 0.5 * vol * std::fabs(random.normal()),
                0.5 * vol * std::fabs(random.normal()), row[col::EqOpen], row[col::EqHigh], row[col::EqLow],
                row[col::EqClose]);
    // The state takes the new closes here, before the averages further down read state.close.
    state.close = row[col::Close];
    state.eq_close = row[col::EqClose];

    const std::int64_t members = issue.members;
    // From 100 members on, up to one percent may not trade: 500 members give 495 to 500. Smaller
    // issues trade in full.
    const std::int64_t traded = members - (members >= 100 ? draw_up_to(random, members / 100) : 0);
    set_breadth(row, random, traded, move / vol);

    // The typical volume times 0.7 to 1.3, raised by the size of the move in either direction: a 2
    // percent move adds 6 percent.
    const double volume = issue.volume * (0.7 + 0.6 * random.unit()) * (1 + 3 * std::fabs(move));
    const double up_share =
        static_cast<double>(row[col::Advances]) / static_cast<double>(std::max<std::int64_t>(1, traded));
    row[col::TotalVolume] = round_to_int(volume);
    // Up and down volume share 98 percent of the total; the rest belongs to neither. With volume
    // 1000000 and 300 advances of 500 traded, up is 588000 and down 392000. Down is a difference,
    // so rounding cannot break their sum.
    row[col::UpVolume] = round_to_int(volume * 0.98 * up_share);
    row[col::DownVolume] = round_to_int(volume * 0.98) - row[col::UpVolume];
    row[col::TradeVolume] = row[col::TotalVolume] / static_cast<std::int64_t>(200 + random.below(100));

    // Members above, below and at each moving average follow the close's distance from it.
    std::array<double, kAverages> above_share{};
    const double close = static_cast<double>(state.close);
    for (int a = 0; a < kAverages; ++a) {
        double& average = state.average[a];
        // Exponential average with weight 2 / (periods + 1). For 4 periods that is 0.4, so an
        // average of 100 and a close of 110 give 104. `average` is a reference, so the state keeps
        // the result for the next day.
        average += 2.0 / (kAveragePeriods[a] + 1) * (close - average);
        const double distance = close / average - 1;
        // The distance is measured against the move usual over the average's length. For 9 periods
        // and volatility 0.01 that is 0.03, so a close 3 percent above its average gives 0.85
        // before the noise.
        above_share[a] =
            clamp01(0.5 + 0.35 * distance / (vol * std::sqrt(kAveragePeriods[a])) + 0.04 * random.normal());
        const std::int64_t equal = members >= 50 ? draw_up_to(random, members / 100) : 0;
        // The share applies to the members not equal to the average, and "below" takes what is
        // left, so the three columns add up to the member count.
        const std::int64_t above = round_to_int(static_cast<double>(members - equal) * above_share[a]);
        // Three columns per average: a = 1 fills 31, 32 and 33, the 30-period group.
        row[col::Above200 + 3 * a] = above;
        row[col::Above200 + 3 * a + 1] = members - equal - above;
        row[col::Above200 + 3 * a + 2] = equal;
        // Held in hundredths of a percent: 333 of 500 gives 6660, written as 66.60.
        row[col::PercentAbove200 + a] =
            round_to_int(10000.0 * static_cast<double>(above) / static_cast<double>(members));
    }
    // Follows the 30-period share. Up and down trends together cover 90 percent of the members:
    // with a share of 0.6, 500 members give 270 up and 180 down.
    const double up_trend_share = 0.9 * above_share[1];
    row[col::UpTrends] = round_to_int(static_cast<double>(members) * up_trend_share);
    row[col::DownTrends] = round_to_int(static_cast<double>(members) * (0.9 - up_trend_share));
    row[col::NewUpTrends] = draw_up_to(random, row[col::UpTrends] / 10);
    row[col::NewDownTrends] = draw_up_to(random, row[col::DownTrends] / 10);

    // Many new highs need both the 200-period and the 4-period share to be high; new lows need
    // both to be low. Either share stays at 0.16 or less.
    const double high_share = clamp01(0.15 * above_share[0] * above_share[4] + 0.01 * random.unit());
    const double low_share =
        clamp01(0.15 * (1 - above_share[0]) * (1 - above_share[4]) + 0.01 * random.unit());
    row[col::NewHighs] = round_to_int(static_cast<double>(traded) * high_share);
    row[col::NewLows] = round_to_int(static_cast<double>(traded) * low_share);
    row[col::NewHighs1stDay] = draw_up_to(random, row[col::NewHighs]);
    row[col::NewLows1stDay] = draw_up_to(random, row[col::NewLows]);
    // Starts from the new highs and only adds to them, up to the traded count, so a Q count is
    // never below the plain one.
    row[col::QNewHighs] = std::min(traded, row[col::NewHighs] + draw_up_to(random, traded / 20));
    row[col::QNewLows] = std::min(traded, row[col::NewLows] + draw_up_to(random, traded / 20));
    row[col::QNewHighs1stDay] = draw_up_to(random, row[col::QNewHighs]);
    row[col::QNewLows1stDay] = draw_up_to(random, row[col::QNewLows]);

    // The running sum of net advances since the initial state, the one column here that carries a
    // total from day to day.
    state.ad_line += row[col::Advances] - row[col::Declines];
    row[col::FV2] = state.ad_line;
    row[col::FV2 + 1] = row[col::Advances] - row[col::Declines];
    row[col::FV2 + 2] = row[col::NewHighs] - row[col::NewLows];
    // The columns left over, 57 to 67, get plain random numbers from 0 to 999.
    for (int c = col::FV2 + 3; c < 68; ++c)
        row[c] = static_cast<std::int64_t>(random.below(1000));
    return row;
}

// Expects each day once and in order, with one SpanTotals kept per issue and period. `row` is left
// untouched while the span stays open.
bool add_to_span(const IssueSpec& issue, SpanTotals& span, PeriodKind period, const Row& daily, DayNumber day,
                 bool closes, std::uint64_t key, Row& row) {
    // Position i here is position i of span.most; both loops below rely on that.
    static constexpr int kMost[8] = {col::NewHighs,        col::NewLows,        col::QNewHighs,
                                     col::QNewLows,        col::NewHighs1stDay, col::NewLows1stDay,
                                     col::QNewHighs1stDay, col::QNewLows1stDay};
    // The first day supplies the opening prices and the starting extremes. previous_close is not
    // reset, because it comes from the span before and is needed when this one closes.
    if (!span.open) {
        span.open = true;
        span.days = 0;
        span.open_px = daily[col::Open];
        span.high = daily[col::High];
        span.low = daily[col::Low];
        span.eq_open = daily[col::EqOpen];
        span.eq_high = daily[col::EqHigh];
        span.eq_low = daily[col::EqLow];
        span.total_volume = span.up_volume = span.down_volume = span.trade_volume = 0;
        span.most.fill(0);
    }
    ++span.days;
    span.high = std::max(span.high, daily[col::High]);
    span.low = std::min(span.low, daily[col::Low]);
    span.eq_high = std::max(span.eq_high, daily[col::EqHigh]);
    span.eq_low = std::min(span.eq_low, daily[col::EqLow]);
    span.total_volume += daily[col::TotalVolume];
    span.up_volume += daily[col::UpVolume];
    span.down_volume += daily[col::DownVolume];
    span.trade_volume += daily[col::TradeVolume];
    // The largest single day, not a sum, which keeps the count within the number of members.
    for (int i = 0; i < 8; ++i)
        span.most[i] = std::max(span.most[i], daily[kMost[i]]);
    if (!closes) return false;

    // The span's row: its prices and volumes from all its days, the states at its end from the
    // last day, and its own advances and declines.
    row = daily;
    // From here on the copy of the last day is overwritten column by column; what is not named,
    // such as the moving-average and trend counts, stays as that day had it.
    row[col::Period] = kPeriodCodes[static_cast<int>(period)];
    row[col::Date] = date_number(day);
    row[col::Open] = span.open_px;
    row[col::High] = span.high;
    row[col::Low] = span.low;
    row[col::EqOpen] = span.eq_open;
    row[col::EqHigh] = span.eq_high;
    row[col::EqLow] = span.eq_low;
    // Run again after High and Low are replaced, since the copied channel still belongs to the
    // single day.
    set_channel(row);
    row[col::TotalVolume] = span.total_volume;
    row[col::UpVolume] = span.up_volume;
    row[col::DownVolume] = span.down_volume;
    row[col::TradeVolume] = span.trade_volume;
    for (int i = 0; i < 8; ++i)
        row[kMost[i]] = span.most[i];
    Random random(key);
    // The first span has no previous close, so its move is measured from its opening price.
    const std::int64_t base = span.previous_close ? span.previous_close : span.open_px;
    const double move = static_cast<double>(row[col::Close]) / static_cast<double>(base) - 1;
    // The move is scaled by the span's length: 5 days at volatility 0.01 make 0.0224 a strength of
    // 1. days is at least 1 here, as it was raised above.
    set_breadth(row, random, daily[col::Traded],
                move / (issue.volatility * std::sqrt(static_cast<double>(span.days))));
    row[col::FV2 + 1] = row[col::Advances] - row[col::Declines];
    span.previous_close = row[col::Close];
    // Makes the next call start fresh totals.
    span.open = false;
    return true;
}

namespace {

// How each column is written: 'p' period code, 'd' date number, 't' date text, 'c' hundredths
// (prices and percentages), 'i' a whole number.
constexpr std::array<char, 68> make_kinds() {
    // Whole numbers are the default, so just the exceptions are listed; a new price or percentage
    // column must be added here or it is written without its decimal point.
    std::array<char, 68> k{};
    for (char& c : k)
        c = 'i';
    k[0] = 'p';
    k[1] = 'd';
    k[2] = 't';
    for (int c = col::Open; c <= col::Lower; ++c)
        k[c] = 'c';
    for (int c = col::PercentAbove200; c < col::PercentAbove200 + kAverages; ++c)
        k[c] = 'c';
    for (int c = col::EqOpen; c <= col::EqClose; ++c)
        k[c] = 'c';
    return k;
}
constexpr std::array<char, 68> kKinds = make_kinds();

void append_int(std::string& out, std::int64_t v) {
    // The longest 64-bit number takes 20 characters with its sign, so to_chars cannot run out of
    // room. It writes no terminating null, hence the append up to result.ptr.
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    out.append(buffer, result.ptr);
}

void append_hundredths(std::string& out, std::int64_t v) {
    // The sign is written apart, because -50 / 100 is 0 and would lose it: -50 becomes "-0.50".
    // The fraction has two digits, so 12305 becomes "123.05".
    if (v < 0) {
        out += '-';
        v = -v;
    }
    append_int(out, v / 100);
    const int rest = static_cast<int>(v % 100);
    out += '.';
    out += static_cast<char>('0' + rest / 10);
    out += static_cast<char>('0' + rest % 10);
}

void append_two(std::string& out, int v) {
    out += static_cast<char>('0' + v / 10);
    out += static_cast<char>('0' + v % 10);
}

} // namespace

void append_row(std::string& out, const Row& row) {
    for (int c = 0; c < 68; ++c) {
        if (c) out += ',';
        switch (kKinds[c]) {
        case 'p':
            out += static_cast<char>(row[c]);
            break;
        case 'd':
            append_int(out, row[c]);
            break;
        case 't': {
            // The text is made from the Date column, a number of the form yyyymmdd, and written as
            // MM/DD/YYYY; the value in column 2 is not read.
            const int date = static_cast<int>(row[col::Date]);
            append_two(out, date / 100 % 100);
            out += '/';
            append_two(out, date % 100);
            out += '/';
            append_int(out, date / 10000);
            break;
        }
        case 'c':
            append_hundredths(out, row[c]);
            break;
        default:
            append_int(out, row[c]);
            break;
        }
    }
}

const std::string& heading_line() {
    // Built once, at the first call. The names must keep the order of the Row columns: 28 before
    // the averages, 15 for them, 11 up to TradeVolume and 14 numbered ones make 68.
    static const std::string heading = [] {
        std::string h =
            "Period,RowDate,DateText,OpenPx,HighPx,LowPx,ClosePx,UpperTrendChannel,Pivot,"
            "LowerTrendChannel,UpTrends,NewUpTrends,DownTrends,NewDownTrends,TotalVolume,Advances,"
            "Declines,UpVolume,DownVolume,NewHighs,NewLows,Traded,Unchanged,PercentAbove200ma,"
            "PercentAbove30ma,PercentAbove18ma,PercentAbove9ma,PercentAbove4ma";
        for (const char* average : {"200", "30", "18", "9", "4"})
            for (const char* side : {"Above", "Below", "Equal"})
                h += std::string(",") + side + average + "ma";
        h += ",QNewHighs,QNewLows,NewHighs1stDay,NewLows1stDay,QNewHighs1stDay,QNewLows1stDay,EqWtOpen,"
             "EqWtHigh,"
             "EqWtLow,EqWtClose,TradeVolume";
        for (int i = 2; i <= 15; ++i)
            h += ",FV" + std::to_string(i);
        return h;
    }();
    return heading;
}

} // namespace corvane::demo
