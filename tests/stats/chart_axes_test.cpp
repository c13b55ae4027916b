// The chart's axes: round value steps that cover the values, labels without needless decimals, and
// date steps whose labels never overlap at any width a window gives the chart.
#include "stats/chart_axes.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>

namespace corvane {
namespace {

// A number as the axes write it: an optional minus, digits, and decimals that do not end in 0.
bool is_plain_number(const std::string& text) {
    std::size_t i = text.rfind('-', 0) == 0 ? 1 : 0;
    const std::size_t digits = i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
        ++i;
    if (i == digits) return false;
    if (i == text.size()) return true;
    if (text[i] != '.' || i + 1 == text.size()) return false;
    for (std::size_t j = i + 1; j < text.size(); ++j)
        if (!std::isdigit(static_cast<unsigned char>(text[j]))) return false;
    return text.back() != '0';
}

// Whether the text has the shape: '9' a digit, 'A' a capital, 'a' a small letter, else itself.
bool fits_shape(const std::string& text, const std::string& shape) {
    if (text.size() != shape.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const bool fits = shape[i] == '9'   ? std::isdigit(c) != 0
                          : shape[i] == 'A' ? std::isupper(c) != 0
                          : shape[i] == 'a' ? std::islower(c) != 0
                                            : text[i] == shape[i];
        if (!fits) return false;
    }
    return true;
}

// The step is 1, 2, 2.5 or 5 times a power of ten.
bool nice(double step) {
    const double power = std::pow(10.0, std::floor(std::log10(step)));
    const double mantissa = step / power;
    for (double allowed : {1.0, 2.0, 2.5, 5.0})
        if (std::fabs(mantissa - allowed) < 1e-9) return true;
    return false;
}

TEST(ChartValueAxis, StepsAreRoundTheRangeCoversTheValuesAndTheLabelsAreShort) {
    struct Case {
        double low, high;
        int target;
    };
    const Case cases[] = {{202601, 202612, 5}, {10, 120, 5},    {0, 1, 5},        {-5, 5, 5},
                          {0.001, 0.0037, 5},  {1e6, 1.2e6, 5}, {-3.7, -0.2, 5},  {7, 7, 5},
                          {0, 0, 5},           {-3, -3, 5},     {0.5, 250000, 5}, {99.9, 100.1, 5},
                          {1, 2, 3},           {12, 4, 5},      {1e-7, 3e-7, 5},  {202201.5, 202611.5, 2},
                          {-1e9, 1e9, 4},      {0.25, 0.75, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.low) + " to " + std::to_string(c.high));
        const ValueAxis axis = value_axis(c.low, c.high, c.target);
        EXPECT_TRUE(nice(axis.step)) << axis.step;
        EXPECT_LE(axis.low, std::min(c.low, c.high));
        EXPECT_GE(axis.high, std::max(c.low, c.high));
        EXPECT_LT(axis.low, axis.high);
        if (c.low != c.high) {
            // No more than one step of room at either end.
            EXPECT_GT(axis.low + axis.step, std::min(c.low, c.high));
            EXPECT_LT(axis.high - axis.step, std::max(c.low, c.high));
        } else {
            // One value: inside the axis, not on its end.
            EXPECT_LT(axis.low, c.low);
            EXPECT_GT(axis.high, c.high);
        }
        ASSERT_EQ(axis.ticks.size(), axis.labels.size());
        ASSERT_GE(axis.ticks.size(), 2u);
        EXPECT_LE(static_cast<int>(axis.ticks.size()), c.target + 2);
        EXPECT_GE(static_cast<int>(axis.ticks.size()), std::max(2, c.target - 2));
        EXPECT_DOUBLE_EQ(axis.ticks.front(), axis.low);
        EXPECT_NEAR(axis.ticks.back(), axis.high, axis.step * 1e-9);
        for (std::size_t index = 0; index < axis.labels.size(); ++index) {
            const std::string& label = axis.labels[index];
            EXPECT_TRUE(is_plain_number(label)) << label;
            EXPECT_NE(label, "-0");
            EXPECT_NEAR(std::stod(label), axis.ticks[index], axis.step * 1e-6) << label;
            if (index > 0) {
                EXPECT_NE(label, axis.labels[index - 1]);
            }
        }
    }
}

TEST(ChartValueAxis, LabelsHaveTheDecimalsTheStepNeeds) {
    struct Case {
        double value, step;
        const char* label;
    };
    const Case cases[] = {{202615, 5, "202615"}, {2.5, 2.5, "2.5"},           {5, 2.5, "5"},
                          {0.75, 0.25, "0.75"},  {0.5, 0.25, "0.5"},          {-0.0, 1, "0"},
                          {-1e-17, 0.1, "0"},    {1500000, 50000, "1500000"}, {0.0035, 0.0005, "0.0035"},
                          {-2.5, 2.5, "-2.5"}};
    for (const Case& c : cases)
        EXPECT_EQ(tick_label(c.value, c.step), c.label) << c.value << " by " << c.step;
    const ValueAxis close = value_axis(202601, 202612);
    EXPECT_EQ(close.labels, (std::vector<std::string>{"202600", "202605", "202610", "202615"}));
    EXPECT_EQ(value_axis(0.2, 0.9).labels, (std::vector<std::string>{"0", "0.25", "0.5", "0.75", "1"}));
    // As near to five ticks with 0.25 (six) as with 0.5 (four): the larger step.
    EXPECT_EQ(value_axis(0.2, 1.1).labels, (std::vector<std::string>{"0", "0.5", "1", "1.5"}));
    EXPECT_EQ(value_axis(1e-7, 3e-7).labels,
              (std::vector<std::string>{"0.0000001", "0.00000015", "0.0000002", "0.00000025", "0.0000003"}));
}

TEST(ChartDates, DayNumbersCountFromTheFirstOf1970) {
    EXPECT_EQ(day_number(19700101), 0);
    EXPECT_EQ(day_number(19700102), 1);
    EXPECT_EQ(day_number(19691231), -1);
    EXPECT_EQ(day_number(20000301) - day_number(20000228), 2); // 2000 was a leap year
    EXPECT_EQ(day_number(21000301) - day_number(21000228), 1); // 2100 will not be
    EXPECT_EQ(day_number(20261201), 20788);
}

// About the width of the window's font: 7 pixels a character.
double seven_a_character(const std::string& text) {
    return 7.0 * static_cast<double>(text.size());
}

TEST(ChartDates, LabelsNeverOverlapAndTheStepFollowsTheSpanAndTheWidth) {
    struct Span {
        std::int32_t first, last;
    };
    const Span spans[] = {{20260101, 20260103}, {20261115, 20261201}, {20260901, 20261201},
                          {20251202, 20261201}, {20211202, 20261201}, {19900102, 20261201},
                          {20261201, 20261201}, {19281231, 20261130}, {20240215, 20240315}};
    const double gap = 14, overhang = 20;
    for (const Span& span : spans)
        for (int width = 200; width <= 2000; width += 25) {
            SCOPED_TRACE(std::to_string(span.first) + " to " + std::to_string(span.last) + " at " +
                         std::to_string(width));
            const DateAxis axis = date_axis(span.first, span.last, width, seven_a_character, gap, overhang);
            EXPECT_LE(axis.first, span.first);
            EXPECT_GE(axis.last, span.last);
            ASSERT_FALSE(axis.ticks.empty());
            double previous_right = -1e9;
            for (const DateTick& tick : axis.ticks) {
                EXPECT_GE(tick.date, axis.first);
                EXPECT_LE(tick.date, axis.last);
                const double centre = date_position(axis, tick.date, width);
                const double half = seven_a_character(tick.label) / 2;
                EXPECT_GE(centre - half, -overhang) << tick.label;
                EXPECT_LE(centre + half, width + overhang) << tick.label;
                EXPECT_GE(centre - half, previous_right + gap) << tick.label;
                previous_right = centre + half;
                // Each label names its tick in the step's unit.
                const bool named = axis.unit == "day" ? tick.label[0] != '0' && (fits_shape(tick.label, "9 Aaa") ||
                                                                                 fits_shape(tick.label, "99 Aaa"))
                                   : axis.unit == "month" ? fits_shape(tick.label, "Aaa 9999")
                                                          : fits_shape(tick.label, "9999");
                EXPECT_TRUE(named) << tick.label;
                if (axis.unit == "month") {
                    EXPECT_EQ(tick.date % 100, 1);
                }
                if (axis.unit == "year") {
                    EXPECT_EQ(tick.date % 10000, 101);
                }
            }
            // Spans beyond two months count in months or years.
            if (day_number(span.last) - day_number(span.first) > 62) {
                EXPECT_NE(axis.unit, "day");
            }
        }
}

TEST(ChartDates, TheStepIsTheSmallestThatFits) {
    struct Case {
        std::int32_t first, last;
        double width;
        const char* unit;
        int step;
    };
    const Case cases[] = {
        // A year of months: every month at 1000 pixels (83 a month for 56-pixel labels), fewer narrower.
        {20251202, 20261201, 1000, "month", 1},
        {20251202, 20261201, 500, "month", 2},
        {20251202, 20261201, 200, "month", 6},
        // Five years: years at a small width, half years at a large one.
        {20211202, 20261201, 400, "year", 1},
        {20211202, 20261201, 1500, "month", 3},
        // Thirty-six years.
        {19900102, 20261201, 1000, "year", 2},
        {19900102, 20261201, 600, "year", 5},
        {19900102, 20261201, 200, "year", 10},
        // A fortnight: days.
        {20261115, 20261201, 1000, "day", 1},
    };
    for (const Case& c : cases) {
        const DateAxis axis = date_axis(c.first, c.last, c.width, seven_a_character, 14, 20);
        EXPECT_EQ(axis.unit, c.unit) << c.first << " to " << c.last << " at " << c.width;
        EXPECT_EQ(axis.step, c.step) << c.first << " to " << c.last << " at " << c.width;
    }
}

} // namespace
} // namespace corvane
