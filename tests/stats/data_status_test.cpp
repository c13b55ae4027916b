// The status of a list's data files: last dates, rows, files behind their period's newest date,
// missing and unreadable files, the page's caption, the line that names the issues behind, the
// local names of the loaded list's files, and the chart's values for a span.
#include "base/app_error.h"
#include "records/data_status.h"
#include "stats/data_chart.h"
#include "tests/support/composite_data.h"
#include "tests/support/native_path.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace corvane {
namespace {

using test::composite_heading;
using test::CompositeLine;

// A data file with rows dated first to last (YYYYMMDD, any days), ClosePx the day times 10.
std::string file_with_dates(const std::vector<int>& dates) {
    std::string text = composite_heading() + "\r\n";
    for (int date : dates) {
        CompositeLine line(1);
        line.set("RowDate", std::to_string(date)).set("ClosePx", std::to_string(date % 100 * 10));
        text += line.text() + "\r\n";
    }
    return text;
}

DataFileRef ref(const test::TempInstall& dir, const std::string& symbol, const std::string& period) {
    return DataFileRef{symbol + " name", symbol, period, symbol + ".csv",
                       dir.root() + period + "/" + symbol + ".csv"};
}

TEST(DataStatus, MarksFilesBehindTheirPeriodsNewestDateAndCountsMissingAndUnreadableOnes) {
    test::TempInstall dir;
    const std::vector<DataFileRef> files{
        ref(dir, "$ABC", "Daily"),  ref(dir, "XYZ", "Daily"),  ref(dir, "SPY", "Daily"),
        ref(dir, "QQQ", "Daily"),   ref(dir, "GONE", "Daily"), ref(dir, "BAD", "Daily"),
        ref(dir, "EMPTY", "Daily"), ref(dir, "SPY", "Weekly"), ref(dir, "XYZ", "Weekly")};
    test::write_raw(files[0].path, file_with_dates({20261215, 20261216, 20261217}));
    test::write_raw(files[1].path, file_with_dates({20261216, 20261217}));
    test::write_raw(files[2].path, file_with_dates({20261216, 20261217, 20261218}));
    // No final line end: the last row still counts.
    std::string no_end = file_with_dates({20261217, 20261218});
    test::write_raw(files[3].path, no_end.substr(0, no_end.size() - 2));
    test::write_raw(files[5].path, "Period,RowDate\r\n");
    test::write_raw(files[6].path, composite_heading() + "\r\n");
    test::write_raw(files[7].path, file_with_dates({20261211, 20261218}));
    test::write_raw(files[8].path, file_with_dates({20261211, 20261218}));

    RowCounts counts;
    const DataStatusSummary s = summarize_data_files(files, &counts);
    using S = DataFileStatus::State;
    const struct {
        S state;
        int last_date;
        long long rows;
    } expected[] = {{S::Behind, 20261217, 3},  {S::Behind, 20261217, 2},  {S::Current, 20261218, 3},
                    {S::Current, 20261218, 2}, {S::Missing, 0, 0},        {S::Unreadable, 0, 0},
                    {S::Behind, 0, 0},         {S::Current, 20261218, 2}, {S::Current, 20261218, 2}};
    ASSERT_EQ(s.files.size(), std::size(expected));
    for (std::size_t i = 0; i < s.files.size(); ++i) {
        SCOPED_TRACE(files[i].symbol + " " + files[i].period);
        EXPECT_EQ(s.files[i].state, expected[i].state);
        EXPECT_EQ(s.files[i].last_date, expected[i].last_date);
        if (expected[i].state == S::Current || expected[i].state == S::Behind) {
            EXPECT_EQ(s.files[i].rows, expected[i].rows);
        }
        EXPECT_EQ(s.files[i].has_modified, i != 4);
    }
    EXPECT_EQ(s.newest.at("Daily"), 20261218);
    EXPECT_EQ(s.behind, 3);
    EXPECT_EQ(s.missing_or_unreadable, 2);
    EXPECT_NE(s.files[5].problem.find("Error 62"), std::string::npos) << s.files[5].problem;
    EXPECT_EQ(data_status_caption(s),
              "3 of 9 data files end before 18 Dec 2026; 2 are missing or unreadable");
    EXPECT_EQ(lagging_issues_line(s),
              "3 issues end before 18 Dec 2026: $ABC (Daily 17 Dec 2026), XYZ (Daily 17 Dec "
              "2026), EMPTY (Daily no rows).");

    // Without counts no row is counted; with them, a file is counted again once it changed.
    EXPECT_EQ(summarize_data_files(files).files[0].rows, -1);
    test::write_raw(files[0].path, file_with_dates({20261215, 20261216, 20261217, 20261218}));
    const DataStatusSummary again = summarize_data_files(files, &counts);
    EXPECT_EQ(again.files[0].rows, 4);
    EXPECT_EQ(again.files[0].state, S::Current);
    EXPECT_EQ(again.files[2].rows, 3);
}

TEST(DataStatus, CaptionAndLineFollowTheNewestDateOfEachPeriod) {
    test::TempInstall dir;
    std::vector<DataFileRef> files{ref(dir, "$ABC", "Daily"), ref(dir, "XYZ", "Daily"),
                                   ref(dir, "$ABC", "Weekly"), ref(dir, "XYZ", "Weekly")};
    test::write_raw(files[0].path, file_with_dates({20261217, 20261218}));
    test::write_raw(files[1].path, file_with_dates({20261217, 20261218}));
    test::write_raw(files[2].path, file_with_dates({20261204, 20261211}));
    test::write_raw(files[3].path, file_with_dates({20261204, 20261211}));
    DataStatusSummary s = summarize_data_files(files);
    EXPECT_EQ(data_status_caption(s), "All 4 data files end on the newest date of their period");
    EXPECT_EQ(lagging_issues_line(s), "");

    files.resize(2);
    s = summarize_data_files(files);
    EXPECT_EQ(data_status_caption(s), "All 2 data files end on 18 Dec 2026");
    // Periods that end on the same date share it.
    files.push_back(ref(dir, "SPY", "Weekly"));
    test::write_raw(files.back().path, file_with_dates({20261211, 20261218}));
    s = summarize_data_files(files);
    EXPECT_EQ(data_status_caption(s), "All 3 data files end on 18 Dec 2026");
    files.resize(2);

    // One issue behind in both periods is one issue, named once with both periods.
    files = {ref(dir, "$ABC", "Daily"), ref(dir, "XYZ", "Daily"), ref(dir, "$ABC", "Weekly"),
             ref(dir, "XYZ", "Weekly")};
    test::write_raw(files[1].path, file_with_dates({20261217}));
    test::write_raw(files[3].path, file_with_dates({20261204}));
    s = summarize_data_files(files);
    EXPECT_EQ(data_status_caption(s), "2 of 4 data files end before the newest date of their period");
    EXPECT_EQ(
        lagging_issues_line(s),
        "1 issue ends before the newest date of their period: XYZ (Daily 17 Dec 2026, Weekly 4 Dec 2026).");
    EXPECT_EQ(data_status_caption(DataStatusSummary{}), "The loaded list has no data files to check.");
}

TEST(DataStatus, LoadedListFilesAreNamedAsTheRunNamesThem) {
    test::FormFixture fixture;
    Form1& f = *fixture.form;
    f.PathToDataFiles.set_text(fixture.install.root() + "CSVFiles/");
    f.ListNumber = "1";
    for (const char* item :
         {"Dow Jones Industrial Average,$INDU", "Nasdaq Composite,$COMPQ", "SPDR, Trust,SPY"})
        f.List6.add_item(item);
    f.DailyInterval.set_value(1);
    f.QuarterlyInterval.set_value(1);
    struct Case {
        OptionButton* vendor;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {&f.VendoreSignal,
         {"Daily/$INDU.csv", "Daily/$COMPQ.csv", "Daily/SPY.csv", "Quarterly/$INDU.csv",
          "Quarterly/SPY.csv"}},
        {&f.VendorOther,
         {"DJ30Daily-CompositeStats.csv", "NASDAQDaily-CompositeStats.csv", "SPYDaily-CompositeStats.csv",
          "DJ30Quarterly-CompositeStats.csv", "SPYQuarterly-CompositeStats.csv"}},
    };
    for (const Case& c : cases) {
        c.vendor->set_value(true);
        if (c.vendor != &f.VendorOther) f.VendorOther.set_value(false);
        std::vector<std::string> names;
        for (const DataFileRef& file : f.LoadedListDataFiles()) {
            ASSERT_EQ(file.path.rfind(f.PathToDataFiles.text(), 0), 0u) << file.path;
            names.push_back(file.path.substr(f.PathToDataFiles.text().size()));
            // The run's own naming of the same issue and period gives the same file.
            f.PeriodName = file.period;
            f.IssueSymbol = file.symbol;
            f.WebSymbolCorrection(file.symbol);
            ASSERT_TRUE(f.SetDataFileNames());
            EXPECT_EQ(file.file_name, f.DataFileName);
        }
        std::vector<std::string> expected;
        for (const std::string& name : c.names)
            expected.push_back(test::native_path(name));
        EXPECT_EQ(names, expected);
    }
}

TEST(DataStatus, FilesToActOnComeFirstEachGroupInListOrder) {
    using S = DataFileStatus::State;
    const struct {
        const char* symbol;
        S state;
        const char* problem;
    } files[] = {{"CUR1", S::Current, ""},
                 {"BEH1", S::Behind, ""},
                 {"CUT", S::Current, "the last row is cut short"},
                 {"MIS", S::Missing, "no data file"},
                 {"BEH2", S::Behind, "the last row is cut short"},
                 {"CUR2", S::Current, ""},
                 {"BAD", S::Unreadable, "Error 62"},
                 {"BEH3", S::Behind, ""}};
    DataStatusSummary summary;
    for (const auto& file : files) {
        DataFileStatus status;
        status.file.symbol = file.symbol;
        status.file.period = "Daily";
        status.state = file.state;
        status.problem = file.problem;
        status.last_date = file.state == S::Behind ? 20261217 : 20261218;
        summary.files.push_back(status);
    }
    summary.newest["Daily"] = 20261218;
    summary.behind = 3;
    summary.missing_or_unreadable = 2;
    const std::string line = lagging_issues_line(summary);
    put_files_to_act_on_first(summary);
    std::vector<std::string> order;
    for (const DataFileStatus& file : summary.files)
        order.push_back(file.file.symbol);
    EXPECT_EQ(order, (std::vector<std::string>{"MIS", "BAD", "BEH1", "BEH2", "BEH3", "CUT", "CUR1", "CUR2"}));
    // The issues behind are named as before, in list order.
    EXPECT_EQ(lagging_issues_line(summary), line);
    EXPECT_EQ(line, "3 issues end before 18 Dec 2026: BEH1 (Daily 17 Dec 2026), BEH2 (Daily 17 Dec 2026), "
                    "BEH3 (Daily 17 Dec 2026).");
}

TEST(StatusTable, AHeadingClickSortsByItsColumnAndASecondTurnsTheOrderRound) {
    const auto row = [](const char* text, double number) {
        return Table::Row{{Table::Cell{text, 0, false}, Table::Cell{std::to_string(number), number, true}},
                          {}};
    };
    // Given in this order; "b" and "B" are one text, 2 and 2 one number.
    const std::vector<Table::Row> rows = {row("b", 2), row("a", 10), row("C", 2), row("B", 1)};
    struct Case {
        std::vector<int> clicks;
        std::vector<int> shown;
    };
    const Case cases[] = {
        {{}, {0, 1, 2, 3}},
        {{0}, {1, 0, 3, 2}},    // letter case aside; equal texts keep the given order
        {{0, 0}, {2, 0, 3, 1}}, // turned round, equal texts still in the given order
        {{1}, {3, 0, 2, 1}},    // numbers by value (10 after 2, unlike their texts)
        {{1, 1}, {1, 0, 2, 3}},
        {{0, 1}, {3, 0, 2, 1}}, // another column sorts ascending again
        {{0, 0, 1, 1, 1}, {3, 0, 2, 1}},
        {{5}, {0, 1, 2, 3}}, // no such column: no sort
    };
    for (const Case& c : cases) {
        Table table;
        int views = 0;
        table.on_view_change = [&views](Control&) { ++views; };
        table.set_contents({"Issue", "Rows"}, rows);
        table.select(1);
        for (int column : c.clicks)
            table.sort_by(column);
        EXPECT_EQ(table.shown_order(), c.shown) << ::testing::PrintToString(c.clicks);
        // Sorting shows the rows afresh; the selection stays on its row.
        EXPECT_EQ(table.selected(), 1);
        EXPECT_GE(views, 2 + static_cast<int>(std::count_if(c.clicks.begin(), c.clicks.end(),
                                                            [](int column) { return column < 2; })));
        // The sort holds for new contents.
        std::vector<Table::Row> reversed(rows.rbegin(), rows.rend());
        table.set_contents({"Issue", "Rows"}, reversed);
        Table fresh;
        fresh.set_contents({"Issue", "Rows"}, reversed);
        for (int column : c.clicks)
            fresh.sort_by(column);
        EXPECT_EQ(table.shown_order(), fresh.shown_order()) << ::testing::PrintToString(c.clicks);
        EXPECT_EQ(table.sort_column(), fresh.sort_column());
    }
}

TEST(DataStatusPage, ShowsFilesToActOnFirstUntilTheUserSortsAndThenKeepsTheUsersSort) {
    test::FormFixture fixture;
    Form1& f = *fixture.form;
    const std::string data = fixture.install.root() + "CSVFiles/";
    f.PathToDataFiles.set_text(data);
    f.ListNumber = "1";
    for (const char* item : {"Issue A,AAA", "Issue B,BBB", "Issue C,CCC", "Issue D,DDD", "Issue E,EEE"})
        f.List6.add_item(item);
    f.DailyInterval.set_value(1);
    f.VendoreSignal.set_value(true);
    test::write_raw(data + "Daily/AAA.csv", file_with_dates({20261217, 20261218}));
    test::write_raw(data + "Daily/BBB.csv", file_with_dates({20261216, 20261217}));
    test::write_raw(data + "Daily/DDD.csv", file_with_dates({20261218}));
    test::write_raw(data + "Daily/EEE.csv", file_with_dates({20261216}));
    const auto shown = [&f] {
        std::vector<std::string> symbols;
        for (int row : f.DataStatusTable.shown_order())
            symbols.push_back(f.DataStatusTable.rows()[static_cast<std::size_t>(row)].cells[0].text);
        return symbols;
    };
    const auto selected_symbol = [&f] {
        return f.DataStatus.files[static_cast<std::size_t>(f.DataStatusTable.selected())].file.symbol;
    };
    f.SSTab1.select(kDataStatusPage);
    // The missing file, then the two behind, then the current ones, each in list order; the top one
    // is selected.
    EXPECT_EQ(shown(), (std::vector<std::string>{"CCC", "BBB", "EEE", "AAA", "DDD"}));
    EXPECT_EQ(selected_symbol(), "CCC");
    EXPECT_EQ(lagging_issues_line(f.DataStatus),
              "2 issues end before 18 Dec 2026: BBB (Daily 17 Dec 2026), EEE (Daily 16 Dec 2026).");
    // The table's rows follow the page's files, so that a row names its file.
    for (std::size_t i = 0; i < f.DataStatus.files.size(); ++i)
        EXPECT_EQ(f.DataStatusTable.rows()[i].cells[0].text, f.DataStatus.files[i].file.symbol);

    struct Click {
        int column;
        std::vector<std::string> shown;
    };
    const Click clicks[] = {
        {0, {"AAA", "BBB", "CCC", "DDD", "EEE"}},
        {0, {"EEE", "DDD", "CCC", "BBB", "AAA"}},
        // By last date: the missing file has none; AAA and DDD end on the same day, in the page's order.
        {3, {"CCC", "EEE", "BBB", "AAA", "DDD"}},
    };
    for (const Click& click : clicks) {
        f.DataStatusTable.sort_by(click.column);
        EXPECT_EQ(shown(), click.shown) << click.column;
        EXPECT_EQ(selected_symbol(), "CCC");
        // A refresh keeps the user's sort, and the selected file.
        f.RefreshStatus_Click();
        EXPECT_EQ(shown(), click.shown) << click.column;
        EXPECT_EQ(selected_symbol(), "CCC");
    }
    // A file that catches up moves within the user's sort, not to the files to act on.
    test::write_raw(data + "Daily/EEE.csv", file_with_dates({20261216, 20261218}));
    f.RefreshStatus_Click();
    EXPECT_EQ(shown(), (std::vector<std::string>{"CCC", "BBB", "AAA", "DDD", "EEE"}));
}

TEST(DataChart, HoldsTheRowsOfTheSpanAndTellsTheLastValues) {
    test::TempInstall dir;
    const std::string path = dir.root() + "chart.csv";
    test::write_raw(path, file_with_dates({20210105, 20231101, 20260105, 20260918, 20260919, 20261218}));
    struct Case {
        const char* span;
        std::size_t points;
    };
    for (const Case& c : {Case{"3 Months", 2}, Case{"1 Year", 4}, Case{"5 Years", 5}, Case{"All", 6}}) {
        SCOPED_TRACE(c.span);
        ChartData data = read_chart_data(path, "Advances", span_start(20261218, c.span));
        ASSERT_EQ(data.series.size(), 2u);
        ASSERT_EQ(data.series[0].points.size(), c.points);
        ASSERT_EQ(data.series[1].points.size(), c.points);
        EXPECT_EQ(data.series[0].points.back().date, 20261218);
        EXPECT_EQ(data.series[0].points.back().value, 180);
        // CompositeLine(1) holds 1000 + column in every further column; Advances is column 16.
        EXPECT_EQ(data.series[1].points.back().value, 1016);
        EXPECT_EQ(chart_description(data), "ClosePx 180 on 18 Dec 2026; Advances 1016 on 18 Dec 2026.");
    }
    ChartData none = read_chart_data(path, "NoSuchColumn", 0);
    EXPECT_EQ(chart_description(none), "ClosePx 180 on 18 Dec 2026; NoSuchColumn has no values.");
}

} // namespace
} // namespace corvane
