// Round value steps and date steps that fit.
#include "stats/chart_axes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace corvane {

namespace {

// Chooses the ticks and labels of a chart's value axis and date axis. value_axis tries round steps
// around the wanted tick count and widens the range to whole steps. date_axis keeps its range and
// takes the smallest calendar step whose labels do not crowd each other, using step_dates for the
// dates and date_position for their places. Dates are whole numbers of the form YYYYMMDD;
// day_number and civil_from_days convert them to and from days since 1 Jan 1970, so that spans and
// steps can be counted across month ends.
constexpr const char* kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// 10 to the exponent, as near as a double comes: a whole power is exact, and a negative one is the
// correctly rounded quotient 1 / 10^-exponent (std::pow of some C libraries, mingw-w64's among them,
// is a little off for negative exponents, which moved the axis's first step past the lowest value).
double power_of_ten(int exponent) {
    // Powers up to 10^22 are exact in a double, so the repeated multiplication loses nothing in
    // that range.
    double power = 1;
    for (int i = 0; i < (exponent < 0 ? -exponent : exponent); ++i)
        power *= 10;
    return exponent < 0 ? 1 / power : power;
}

// The decimals a multiple of step needs to be written exactly (2.5 needs one, 0.25 two).
int step_decimals(double step) {
    for (int decimals = 0; decimals < 12; ++decimals) {
        const double scaled = step * power_of_ten(decimals);
        // The tolerance is relative to the scaled step, so binary rounding does not ask for extra
        // decimals. For 0.25 the scaled values are 0.25, 2.5 and 25; only the last is whole,
        // giving 2.
        if (std::round(scaled) != 0 && std::fabs(scaled - std::round(scaled)) < 1e-6 * std::fabs(scaled))
            return decimals;
    }
    return 12;
}

int year_of(std::int32_t date) {
    return date / 10000;
}
int month_of(std::int32_t date) {
    return date / 100 % 100;
}
int day_of(std::int32_t date) {
    return date % 100;
}

// Counts in years that begin on 1 March, which puts the leap day at the end, and in eras of 400
// years or 146097 days. Day 0 becomes 719468: era 4, year 369 of it, day 306 of that year, which
// is month 10 from March, so 19700101.
std::int32_t civil_from_days(std::int64_t days) {
    days += 719468;
    // Division truncates towards zero, so negative days are shifted first to round down: -1 falls
    // in era -1, not 0.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t doe = days - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    // January and February close the March-based year and belong to the next calendar year.
    const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    return static_cast<std::int32_t>(year * 10000 + month * 100 + day);
}

// A unit other than "day" or "month" is treated as years. date_axis takes the first step that
// fits, so the table's order decides the result.
struct DateStep {
    const char* unit;
    int count;
};

// The steps tried, smallest first.
constexpr DateStep kDateSteps[] = {{"day", 1},    {"day", 2},    {"day", 7},    {"day", 14},  {"month", 1},
                                   {"month", 2},  {"month", 3},  {"month", 6},  {"year", 1},  {"year", 2},
                                   {"year", 5},   {"year", 10},  {"year", 20},  {"year", 50}, {"year", 100},
                                   {"year", 200}, {"year", 500}, {"year", 1000}};

std::string date_label(std::int32_t date, const std::string& unit) {
    // The clamp keeps a month outside 1 to 12 from reading past the table of names.
    const std::string month = kMonthNames[std::clamp(month_of(date), 1, 12) - 1];
    if (unit == "day") return std::to_string(day_of(date)) + " " + month;
    if (unit == "month") return month + " " + std::to_string(year_of(date));
    return std::to_string(year_of(date));
}

// The step's ticks from first to last: every count-th day counted from 1 Jan 1970 (weeks from a
// Monday), the first of every count-th month, 1 January of every year divisible by count.
std::vector<std::int32_t> step_dates(std::int32_t first, std::int32_t last, const DateStep& step) {
    std::vector<std::int32_t> dates;
    const std::string unit = step.unit;
    if (unit == "day") {
        // 5 Jan 1970 was a Monday.
        const std::int64_t origin = step.count == 7 || step.count == 14 ? 4 : 0;
        std::int64_t day = day_number(first);
        // The second remainder keeps the offset from being negative before 1970. For day -1 in
        // steps of 7 the offset is 2, so the first tick is 5 days on, at day 4, the Monday.
        const std::int64_t offset = ((day - origin) % step.count + step.count) % step.count;
        if (offset != 0) day += step.count - offset;
        for (; day <= day_number(last); day += step.count)
            dates.push_back(civil_from_days(day));
    } else if (unit == "month") {
        // Months are counted from year 0 so that steps cross year ends. From 15 Feb 2024 in steps
        // of 3, 24289 moves to 24290 because the 1st has passed, then to 24291, which is 1 Apr
        // 2024.
        int months = year_of(first) * 12 + month_of(first) - 1;
        if (day_of(first) != 1) ++months;
        months += (step.count - months % step.count) % step.count;
        for (;; months += step.count) {
            const std::int32_t date = (months / 12) * 10000 + (months % 12 + 1) * 100 + 1;
            if (date > last) break;
            dates.push_back(date);
        }
    } else {
        // 101 is 1 January; a later start moves to the next year. From 20240315 in steps of 10,
        // 2025 is then raised to 2030.
        int year = year_of(first) + (first % 10000 == 101 ? 0 : 1);
        year += (step.count - year % step.count) % step.count;
        for (; year * 10000 + 101 <= last; year += step.count)
            dates.push_back(year * 10000 + 101);
    }
    return dates;
}

} // namespace

std::string tick_label(double value, double step) {
    const int decimals = step_decimals(step);
    // A tick meant to be zero may come out as a tiny remainder of the floating-point sum; it is
    // labelled as zero.
    if (std::fabs(value) < std::fabs(step) * 1e-9) value = 0;
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string label = text;
    if (label.find('.') != std::string::npos) {
        // Zeros are cut only behind a decimal point, or "100" would become "1". With step 2.5,
        // "5.0" becomes "5." and then "5".
        label.erase(label.find_last_not_of('0') + 1);
        if (label.back() == '.') label.pop_back();
    }
    // A negative value that rounds to nothing, such as -0.3 with step 1, prints as "-0".
    if (label == "-0") label = "0";
    return label;
}

ValueAxis value_axis(double low, double high, int target) {
    if (low > high) std::swap(low, high);
    target = std::max(target, 2);
    if (!std::isfinite(low) || !std::isfinite(high)) low = 0, high = 1;
    // A range without width would leave the logarithm below nothing to work on. A single 200
    // becomes 190 to 210, a single 0 becomes -1 to 1.
    if (high - low <= std::max(std::fabs(high), std::fabs(low)) * 1e-12) {
        // One value: a range around it.
        const double half = low == 0 ? 1 : std::fabs(low) * 0.05;
        low -= half;
        high += half;
    }
    ValueAxis best;
    int best_miss = -1;
    // For 3 to 97 and a target of 5, 94 / 5 = 18.8 gives power 1, so exponents 0 to 3 are tried.
    // Step 25 wins with 0, 25, 50, 75 and 100, exactly five ticks; step 20 would give six.
    const int power = static_cast<int>(std::floor(std::log10((high - low) / target)));
    for (int exponent = power - 1; exponent <= power + 2; ++exponent)
        for (double mantissa : {1.0, 2.0, 2.5, 5.0}) {
            const double step = mantissa * power_of_ten(exponent);
            // The small allowance keeps an end that already lies on a step from moving one further
            // out: 0.3 / 0.1 comes out just below 3 and would be floored to 2.
            const double first = std::floor(low / step + 1e-9) * step;
            const double end = std::ceil(high / step - 1e-9) * step;
            const int count = static_cast<int>(std::lround((end - first) / step)) + 1;
            const int miss = std::abs(count - target);
            // Equally near the target: the larger step, the rounder one.
            if (count >= 2 &&
                (best_miss < 0 || miss < best_miss || (miss == best_miss && step > best.step))) {
                best_miss = miss;
                best.low = first;
                best.high = end;
                best.step = step;
            }
        }
    const int count = static_cast<int>(std::lround((best.high - best.low) / best.step)) + 1;
    for (int index = 0; index < count; ++index) {
        // Multiplying by the index keeps rounding errors from adding up from tick to tick.
        const double tick = best.low + index * best.step;
        best.ticks.push_back(tick);
        best.labels.push_back(tick_label(tick, best.step));
    }
    return best;
}

// The inverse of civil_from_days, negative before 1970. The date is not checked: a day past its
// month's end runs on, so 20240231 counts as 2 March.
std::int64_t day_number(std::int32_t date) {
    std::int64_t year = year_of(date);
    const std::int64_t month = month_of(date), day = day_of(date);
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yoe = year - era * 400;
    const std::int64_t doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

double date_position(const DateAxis& axis, std::int32_t date, double width) {
    const std::int64_t span = day_number(axis.last) - day_number(axis.first);
    // An axis without length would divide by zero; its dates go to the middle.
    if (span <= 0) return width / 2;
    return static_cast<double>(day_number(date) - day_number(axis.first)) / static_cast<double>(span) * width;
}

DateAxis date_axis(std::int32_t first, std::int32_t last, double width, const TextWidth& text_width,
                   double gap, double overhang) {
    DateAxis axis;
    if (first > last) std::swap(first, last);
    if (first == last) {
        // One day: the axis is that day, its label in the middle.
        axis.first = civil_from_days(day_number(first) - 1);
        // Going through day numbers crosses month ends correctly: 20240301 gives an axis from 29
        // February to 2 March.
        axis.last = civil_from_days(day_number(first) + 1);
    } else {
        axis.first = first;
        axis.last = last;
    }
    // Spans of more than two months count in months or years, whatever the width.
    const bool days_allowed = day_number(axis.last) - day_number(axis.first) <= 62;
    for (const DateStep& step : kDateSteps) {
        if (!days_allowed && std::string(step.unit) == "day") continue;
        std::vector<DateTick> ticks;
        for (std::int32_t date : step_dates(axis.first, axis.last, step))
            ticks.push_back({date, date_label(date, step.unit)});
        bool fits = true;
        std::vector<DateTick> kept;
        // With this start the first label is held back only by the overhang, not by the gap.
        double right_of_previous = -overhang - gap;
        for (const DateTick& tick : ticks) {
            const double centre = date_position(axis, tick.date, width);
            const double half = text_width(tick.label) / 2;
            // A label that sticks out too far is dropped without rejecting the step. If all of
            // them are dropped the step still fits, so the ticks may come back empty.
            if (centre - half < -overhang || centre + half > width + overhang) continue; // off the ends
            if (centre - half < right_of_previous + gap) {
                fits = false;
                break;
            }
            right_of_previous = centre + half;
            kept.push_back(tick);
        }
        if (!fits) continue;
        axis.unit = step.unit;
        axis.step = step.count;
        axis.ticks = std::move(kept);
        return axis;
    }
    // Reached only when the labels of every step tried were too crowded; the axis then has a unit
    // and a step but no ticks.
    axis.unit = "year";
    axis.step = kDateSteps[std::size(kDateSteps) - 1].count;
    return axis;
}

} // namespace corvane
