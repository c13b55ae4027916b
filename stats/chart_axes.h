// The axes of the data file chart, computed without a display: value axes with round steps and date
// axes whose labels fit the width they are drawn in. The chart widget measures its texts and draws.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace corvane {

struct ValueAxis {
    double low = 0; // the axis' ends, multiples of step that hold every value shown
    double high = 1;
    double step = 1; // 1, 2, 2.5 or 5 times a power of ten
    std::vector<double> ticks;
    std::vector<std::string> labels; // one per tick, with as many decimals as the step needs
};

// An axis for values from low to high (in either order) with about target ticks (at least 2).
ValueAxis value_axis(double low, double high, int target = 5);

// The value's text with the decimals the step needs: no trailing zeros, never "-0".
std::string tick_label(double value, double step);

struct DateTick {
    std::int32_t date = 0; // YYYYMMDD
    std::string label;
};

struct DateAxis {
    std::int32_t first = 0; // YYYYMMDD: the left end and the right end of the axis
    std::int32_t last = 0;
    std::string unit; // "day", "month" or "year": what one step counts
    int step = 0;     // how many units one step is
    std::vector<DateTick> ticks;
};

// The width a label takes when drawn, in the same unit as the axis' width.
using TextWidth = std::function<double(const std::string&)>;

// A date axis from first to last (YYYYMMDD) drawn width wide: the smallest step (days, months or years)
// whose labels, centred on their ticks and gap apart, do not overlap; labels that would reach further
// than overhang beyond either end are left out. Days are steps only for spans of two months or less.
DateAxis date_axis(std::int32_t first, std::int32_t last, double width, const TextWidth& text_width,
                   double gap, double overhang);

// The distance of the date from the axis' left end, for an axis drawn width wide.
double date_position(const DateAxis& axis, std::int32_t date, double width);

// Days since 1 Jan 1970 of a YYYYMMDD date.
std::int64_t day_number(std::int32_t date);

} // namespace corvane
