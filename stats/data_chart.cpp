// The values of a data file's chart, streamed through the row reader, and its text alternative.
#include "stats/data_chart.h"

#include "base/app_error.h"
#include "base/number_text.h"
#include "records/composite_row.h"
#include "records/data_status.h"

namespace corvane {

// Makes one pass in file order: the closing price goes to series 0, the statistic to series 1. A
// column number of 0 for the statistic means there is none, and its series then stays empty.
ChartData read_chart_data(const std::string& path, const std::string& statistic, std::int32_t first_date) {
    ChartData data;
    data.series = {Chart::Series{"ClosePx", {}}, Chart::Series{statistic, {}}};
    const int close = column_number("ClosePx");
    const int chosen = column_number(statistic);
    try {
        CompositeRowReader reader(path);
        reader.skip_heading();
        CompositeStatsRow row;
        while (!reader.at_end()) {
            reader.read_row(row);
            const int date = row.RowDate();
            // Skipped rather than ending the loop, so the read goes on to the file's end; with 0
            // no row is held back by its date.
            if (date < first_date) continue;
            data.series[0].points.push_back({date, row.column(close).number});
            if (chosen == 0) continue;
            const ColumnValue& value = row.column(chosen);
            if (value.kind == ColumnValue::Kind::Integer || value.kind == ColumnValue::Kind::Real)
                data.series[1].points.push_back({date, value.number});
        }
    } catch (const AppError& e) {
        // The points pushed before the failure stay in data, so the caller can still draw them.
        data.error = "Error " + std::to_string(e.number()) + " - " + e.description();
    }
    return data;
}

std::string chart_description(const ChartData& data) {
    std::string text;
    for (const Chart::Series& series : data.series) {
        if (!text.empty()) text += "; ";
        if (series.points.empty()) {
            text += series.name.empty() ? std::string("no statistic") : series.name + " has no values";
        } else {
            // The last point read, which is the newest one only as far as the file's rows are in
            // date order.
            const Chart::Point& last = series.points.back();
            text += series.name + " " + trim(NumberText(last.value)) + " on " + date_caption(last.date);
        }
    }
    if (!data.error.empty()) text += "; the file could not be read to its end: " + data.error;
    return text + ".";
}

} // namespace corvane
