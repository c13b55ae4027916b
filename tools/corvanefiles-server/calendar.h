// The demo service's trading calendar: civil dates as day numbers, trading days (Monday to Friday
// without a few fixed holidays) and the week, month and quarter a day belongs to.
#pragma once

#include <cstdint>
#include <string>

namespace corvane::demo {

// Days since 1970-01-01.
using DayNumber = std::int32_t;

DayNumber day_number(int year, int month, int day);
// YYYYMMDD of the day.
int date_number(DayNumber day);
// The day of a YYYYMMDD number; -1 when the number is no valid date.
DayNumber day_of_date_number(int yyyymmdd);
// "MM/DD/YYYY"
std::string date_text(DayNumber day);

bool is_trading_day(DayNumber day);
DayNumber next_trading_day(DayNumber day);
// The first trading day on or after the day.
DayNumber trading_day_on_or_after(DayNumber day);
// The last trading day on or before the day.
DayNumber trading_day_on_or_before(DayNumber day);

enum class Span { Week, Month, Quarter };
// A number that is the same for every day of one week (Monday to Sunday), month or quarter.
int span_key(Span span, DayNumber day);
// True when the trading day is the last trading day of its week, month or quarter.
bool closes_span(Span span, DayNumber day);

} // namespace corvane::demo
