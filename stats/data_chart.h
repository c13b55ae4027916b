// The values a chart of a data file shows: the closing price and one statistic per row, read front to
// back through the row reader, and the text that says what the chart shows.
#pragma once

#include "form/controls.h"

#include <cstdint>
#include <string>

namespace corvane {

struct ChartData {
    // "ClosePx", then the statistic; a row whose statistic is no number adds no point to it.
    std::vector<Chart::Series> series;
    // Why the read stopped before the file's end; empty when it did not.
    std::string error;
};

// The rows dated first_date or later (every row for 0). Only the points are kept, never the file.
ChartData read_chart_data(const std::string& path, const std::string& statistic, std::int32_t first_date);

// The chart's text alternative: each series' last value and its date, or that it has none.
std::string chart_description(const ChartData& data);

} // namespace corvane
