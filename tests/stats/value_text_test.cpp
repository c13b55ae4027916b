// The derived files' number text against the program's NumberText: the same characters for whole
// numbers, fractions, exponents, signs and odd values, less the blanks where they are trimmed.
#include "base/number_text.h"
#include "stats/value_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace corvane {
namespace {

// Checks that the two text functions of the derived files agree with NumberText, which serves as
// the reference, so no expected strings are written out. Chosen edge values and then random ones
// go through one helper, which compares the appending form with the plain text and the trimmed
// form with the trimmed text.
void expect_same_as_number_text(double value) {
    // The starting "x" shows that the text is added after what the string already holds instead of
    // replacing it.
    std::string appended = "x";
    append_number_text(appended, value);
    EXPECT_EQ(appended, "x" + NumberText(value)) << value;
    EXPECT_EQ(trimmed_number_text(value), trim(NumberText(value))) << value;
}

TEST(NumberTextOfDerivedFiles, EqualsNumberTextForChosenValues) {
    // Negative zero, the smallest subnormal 5e-324, NaN and the infinities have to be listed,
    // since the random test cannot be relied on to draw them.
    const double values[] = {0,
                             -0.0,
                             1,
                             -1,
                             .5,
                             -.5,
                             0.25,
                             2990.5,
                             20121102,
                             1e15,
                             -1e15,
                             1e15 - 1,
                             1e16,
                             1e-4,
                             1e-5,
                             -1e-5,
                             0.1,
                             1.0 / 3,
                             2.0 / 3,
                             123456789012345678.0,
                             999999999999999.0,
                             2147483647,
                             -2147483648.0,
                             1e300,
                             5e-324,
                             std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()};
    for (double value : values)
        expect_same_as_number_text(value);
}

TEST(NumberTextOfDerivedFiles, EqualsNumberTextForRandomValues) {
    // The fixed seed repeats the same engine sequence in each run, so a failure can be reproduced.
    std::mt19937_64 random(20240115);
    std::uniform_real_distribution<double> mantissa(-10, 10);
    std::uniform_int_distribution<int> exponent(-20, 20);
    for (int i = 0; i < 20000; ++i) {
        double value = mantissa(random) * std::pow(10.0, exponent(random));
        // 12.3456 becomes 12.35, while magnitudes below 0.005 become zero, with negative ones
        // turning into -0.
        if (i % 3 == 0) value = std::round(value * 100) / 100; // prices with two decimals
        expect_same_as_number_text(value);
    }
}

} // namespace
} // namespace corvane
