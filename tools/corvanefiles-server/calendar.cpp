// The demo service's trading calendar.
#include "tools/corvanefiles-server/calendar.h"

#include <cstdio>

namespace corvane::demo {

namespace {

// Dates are plain day counts, so stepping to a neighbouring day is adding or subtracting one; they
// are split into year, month and day where those fields are needed. civil_of and day_number are
// each other's inverse, and both count years from 1 March so that a leap day comes last. The
// trading-day searches rest on is_trading_day, and closes_span compares span keys. Nothing here
// keeps state.
struct Civil {
    int year, month, day;
};

// Days from civil and back (proleptic Gregorian calendar), as in the well-known algorithms.
Civil civil_of(DayNumber z) {
    // Moves the origin to 0000-03-01. Day 0 becomes 719468, giving era 4, year of era 369 and day
    // of year 306, which is 1 January 1970.
    z += 719468;
    const int era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int y = static_cast<int>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {y + (m <= 2), static_cast<int>(m), static_cast<int>(d)};
}

// 0 for Monday ... 6 for Sunday.
int weekday(DayNumber day) {
    int w = (day + 3) % 7; // 1970-01-01 was a Thursday
    // The remainder is negative for early days: day -4 gives -1, which becomes 6, a Sunday.
    return w < 0 ? w + 7 : w;
}

} // namespace

DayNumber day_number(int year, int month, int day) {
    year -= month <= 2;
    const int era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(year - era * 400);
    const unsigned doy = (153 * static_cast<unsigned>(month > 2 ? month - 3 : month + 9) + 2) / 5 +
                         static_cast<unsigned>(day) - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int>(doe) - 719468;
}

int date_number(DayNumber day) {
    Civil c = civil_of(day);
    return c.year * 10000 + c.month * 100 + c.day;
}

DayNumber day_of_date_number(int yyyymmdd) {
    int year = yyyymmdd / 10000, month = yyyymmdd / 100 % 100, day = yyyymmdd % 100;
    if (year < 1900 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31) return -1;
    DayNumber n = day_number(year, month, day);
    // Converting back catches days the month lacks: 20230230 comes back as 20230302 and is
    // refused.
    return date_number(n) == yyyymmdd ? n : -1;
}

std::string date_text(DayNumber day) {
    Civil c = civil_of(day);
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d/%02d/%04d", c.month, c.day, c.year);
    return buffer;
}

bool is_trading_day(DayNumber day) {
    if (weekday(day) >= 5) return false;
    Civil c = civil_of(day);
    // New Year's Day, Independence Day and Christmas Day.
    if ((c.month == 1 && c.day == 1) || (c.month == 7 && c.day == 4) || (c.month == 12 && c.day == 25))
        return false;
    return true;
}

DayNumber next_trading_day(DayNumber day) {
    return trading_day_on_or_after(day + 1);
}

DayNumber trading_day_on_or_after(DayNumber day) {
    while (!is_trading_day(day))
        ++day;
    return day;
}

DayNumber trading_day_on_or_before(DayNumber day) {
    while (!is_trading_day(day))
        --day;
    return day;
}

int span_key(Span span, DayNumber day) {
    // A week's key is the day number of its Monday, so keys compare only within one kind of span.
    if (span == Span::Week) return day - weekday(day);
    Civil c = civil_of(day);
    if (span == Span::Month) return c.year * 12 + c.month - 1;
    return c.year * 4 + (c.month - 1) / 3;
}

bool closes_span(Span span, DayNumber day) {
    // Holidays count: Thursday 2026-12-24 closes its week, because the next trading day is Monday
    // the 28th.
    return span_key(span, day) != span_key(span, next_trading_day(day));
}

} // namespace corvane::demo
