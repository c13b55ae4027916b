// The Data Status page: the loaded list's data files with their last dates, the caption that counts
// those behind, and the chart of the selected file.
#include "form/form1.h"

#include "base/local_time.h"
#include "base/number_text.h"
#include "download/symbol_tables.h"
#include "download/update_rows.h"
#include "stats/data_chart.h"

#include <ctime>

namespace corvane {

namespace {

// Indexed by the period loop of LoadedListDataFiles, in the same order as its array of check
// boxes. The names also become part of file names and directories there, so changing one changes
// which files are looked for.
constexpr const char* kPeriodNames[] = {"Daily", "Weekly", "Monthly", "Quarterly"};

// The comparison is exact, so the symbol must come trimmed and with its "$" and capitals.
bool has_no_quarterly_data(const std::string& symbol) {
    return symbol == "$XAX" || symbol == "$NYA" || symbol == "$COMPQ";
}

Table::Cell text_cell(std::string text) {
    return Table::Cell{std::move(text), 0, false};
}
// The key carries the plain number beside the formatted text, so a date caption or a modified time
// keeps a value that can be compared as a number.
Table::Cell number_cell(std::string text, double key) {
    return Table::Cell{std::move(text), key, true};
}

// Without a default branch a compiler can warn when a new State is not handled here; the return
// after the switch serves values outside the enumeration.
const char* state_text(DataFileStatus::State state) {
    switch (state) {
    case DataFileStatus::State::Current:
        return "Current";
    case DataFileStatus::State::Behind:
        return "Behind";
    case DataFileStatus::State::Missing:
        return "Missing";
    case DataFileStatus::State::Unreadable:
        return "Unreadable";
    }
    return "";
}

// Missing and Unreadable share one colour. RefreshDataStatus also asks for it when a status has a
// problem text, whatever its state.
Rgb state_mark(DataFileStatus::State state) {
    switch (state) {
    case DataFileStatus::State::Current:
        return {};
    case DataFileStatus::State::Behind:
        return {255, 236, 160};
    case DataFileStatus::State::Missing:
    case DataFileStatus::State::Unreadable:
        return {255, 192, 192};
    }
    return {};
}

} // namespace

// Collects name and symbol pairs first, from the master file for list 6 and up or from the items
// of List6 for lists 1 to 5, then makes one entry per checked period and issue. Any lower list
// number gives an empty result. The files come grouped by period, with the issues in list order
// inside each.
std::vector<DataFileRef> Form1::LoadedListDataFiles() {
    std::vector<std::pair<std::string, std::string>> issues; // name, symbol
    const int list = static_cast<int>(leading_number(ListNumber));
    if (list >= 6) {
        // The full lists run from the master file, as the download run does.
        try {
            // The fields alternate between name and symbol. When the reader fails part way, the
            // pairs gathered so far are still used below.
            FieldReader file(RootDirectory + MasterFileName);
            while (!file.at_end()) {
                std::string name = trim(file.read_field());
                std::string symbol = trim(file.read_field());
                issues.emplace_back(std::move(name), std::move(symbol));
            }
        } catch (const AppError& e) {
            WriteLog("LoadedListDataFiles Error Number " + NumberText(e.number()) + " - " + e.description(),
                     PeriodName);
        }
    } else if (list >= 1) {
        for (const std::string& item : List6.items()) {
            // Split at the last comma, since a name may hold commas itself: "Alpha, Beta,AB" gives
            // the name "Alpha, Beta" and the symbol "AB". An item without a comma is passed over.
            std::size_t comma = item.rfind(',');
            if (comma == std::string::npos) continue;
            issues.emplace_back(trim(item.substr(0, comma)), trim(item.substr(comma + 1)));
        }
    }
    const CheckBox* boxes[] = {&DailyInterval, &WeeklyInterval, &MonthlyInterval, &QuarterlyInterval};
    const std::string data_directory = with_trailing_separator(PathToDataFiles.text());
    std::vector<DataFileRef> files;
    for (int period = 0; period < 4; ++period) {
        if (!boxes[period]->checked()) continue;
        const std::string period_name = kPeriodNames[period];
        for (const auto& [name, symbol] : issues) {
            if (period == 3 && has_no_quarterly_data(symbol)) continue;
            // The local name as the data file update gives it, vendor rewrites included.
            const std::string web = web_symbol_for(symbol);
            std::string local = symbol;
            if (VendorReuters.value()) local = reuters_symbol_for(symbol);
            if (VendorYahoo.value()) local = yahoo_symbol_for(local);
            // Both forms are checked, although only one of them ends up in the path: an issue with
            // either one unacceptable gets no entry.
            if (!is_acceptable_name_part(web) || !is_acceptable_name_part(local)) continue;
            DataFileRef ref;
            ref.issue_name = name;
            ref.symbol = symbol;
            ref.period = period_name;
            if (VendorOther.value()) {
                // For the period Daily, a web symbol "ABC" gives "ABCDaily-CompositeStats.csv"
                // directly in the data directory. In the other branch a local symbol "ABC" gives
                // "ABC.csv" inside the "Daily" directory. MakeIndividualStatFile builds its
                // directory by the same rule.
                ref.file_name = web + period_name + "-CompositeStats.csv";
                ref.path = data_directory + ref.file_name;
            } else {
                ref.file_name = local + ".csv";
                ref.path = data_directory + period_name + kSep + ref.file_name;
            }
            files.push_back(std::move(ref));
        }
    }
    return files;
}

// Rebuilds the page from the top: statistic choices if there are none yet, then the file summary,
// the table rows, the caption and last the selection. The selection is carried over by file path,
// because a row's index can change from one refresh to the next.
void Form1::RefreshDataStatus() {
    WriteLog("RefreshDataStatus", PeriodName);
    if (ChartStatistic.items().empty()) {
        // The statistic names of "Stats.csv" that name a numeric column, as the price file selectors
        // got them; the program's own statistics when there are none.
        for (const std::string& name : Stat1File1.items()) {
            // Besides text columns this leaves out columns 1 and 2, and also 0, which
            // read_chart_data takes to mean no column.
            int column = column_number(name);
            if (column > 2 && column_type(column) != ColumnType::Text) ChartStatistic.add_item(name);
        }
        if (ChartStatistic.items().empty())
            for (const char* name : kStatisticNames)
                ChartStatistic.add_item(name);
    }
    // The selected file stays selected when it is still on the list.
    std::string selected_path;
    // The path must be taken here, before DataStatus is replaced, because the selected index
    // belongs to the old list. The bounds are checked since the table and the list are separate
    // objects.
    if (DataStatusTable.selected() >= 0 &&
        DataStatusTable.selected() < static_cast<int>(DataStatus.files.size()))
        selected_path = DataStatus.files[static_cast<std::size_t>(DataStatusTable.selected())].file.path;

    // Rows are counted for the page in view only: counting reads every file whole.
    const bool in_view = SSTab1.selected() == kDataStatusPage;
    // List "0" means that no list is loaded and gives an empty summary. A null pointer in place of
    // m_row_counts asks for a summary without row counts.
    DataStatus = ListNumber == "0"
                     ? DataStatusSummary{}
                     : summarize_data_files(LoadedListDataFiles(), in_view ? &m_row_counts : nullptr);
    // The table's own order, until the user sorts it by a column.
    put_files_to_act_on_first(DataStatus);
    // Rows are added in the order of DataStatus.files, so that row n of the table stands for
    // files[n]. DrawDataStatusChart looks the file up by that index; a row left out or moved here
    // would chart the wrong file.
    std::vector<Table::Row> rows;
    rows.reserve(DataStatus.files.size());
    int selected = -1;
    for (const DataFileStatus& status : DataStatus.files) {
        // The row is not pushed yet, so the present size of rows is the index it is about to get.
        if (status.file.path == selected_path) selected = static_cast<int>(rows.size());
        Table::Row row;
        // A file whose last row is cut short is damaged, though its last whole row is current.
        row.mark =
            status.problem.empty() ? state_mark(status.state) : state_mark(DataFileStatus::State::Unreadable);
        std::string modified;
        if (status.has_modified) {
            std::time_t seconds = static_cast<std::time_t>(status.modified);
            // std::tm counts years from 1900 and months from 0, so March 2024 arrives as 124 and 2
            // and needs the 1900 and the 1 added below.
            std::tm local{};
            local_time(seconds, local);
            DateTime t{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                       local.tm_hour,        local.tm_min,     local.tm_sec};
            modified = platform.formats.short_date(t) + " " + platform.formats.time_of_day(t);
        }
        std::string state = state_text(status.state);
        if (!status.problem.empty()) state += ": " + status.problem;
        // The row count is shown just for files that are Current or Behind, and stays blank when
        // it is negative. The cell's key still holds status.rows then.
        const bool read =
            status.state == DataFileStatus::State::Current || status.state == DataFileStatus::State::Behind;
        // The order of the cells must match the headings given to set_contents below.
        row.cells = {text_cell(status.file.symbol),
                     text_cell(status.file.period),
                     text_cell(status.file.file_name),
                     number_cell(date_caption(status.last_date), status.last_date),
                     number_cell(read && status.rows >= 0 ? std::to_string(status.rows) : std::string(),
                                 static_cast<double>(status.rows)),
                     number_cell(modified, static_cast<double>(status.modified)),
                     text_cell(state)};
        rows.push_back(std::move(row));
    }
    DataStatusTable.set_contents({"Issue", "Period", "Data File", "Last Date", "Rows", "Modified", "State"},
                                 std::move(rows));
    DataStatusCaption.set_caption(ListNumber == "0"
                                      ? std::string("Load a download list to see its data files.")
                                      : data_status_caption(DataStatus));
    // Otherwise the row shown at the top.
    if (selected < 0 && !DataStatusTable.shown_order().empty())
        selected = DataStatusTable.shown_order().front();
    // An unchanged index may now stand for another file or for newer data, so the chart is drawn
    // here although the selection does not move.
    if (selected == DataStatusTable.selected())
        DrawDataStatusChart();
    else
        DataStatusTable.select(selected);
}

void Form1::RefreshStatus_Click() {
    RefreshDataStatus();
}

void Form1::DataStatusTable_Click() {
    DrawDataStatusChart();
}

void Form1::ChartStatistic_Change() {
    DrawDataStatusChart();
}

void Form1::ChartSpan_Click() {
    DrawDataStatusChart();
}

// The buttons are asked in turn and "All" is the answer when none of the three is on. The same
// text goes to span_start and into the chart's description, so a changed wording reaches both.
std::string Form1::ChartSpanText() const {
    if (ChartSpan3Months.value()) return "3 Months";
    if (ChartSpan1Year.value()) return "1 Year";
    if (ChartSpan5Years.value()) return "5 Years";
    return "All";
}

// Ends in one of three ways: no selection, a missing file or a drawn chart. Each way sets the
// chart's contents first and then copies its description into the text control, so the two say the
// same.
void Form1::DrawDataStatusChart() {
    // The chart reads its file whole: only for the page in view, which is refreshed when it is opened.
    if (SSTab1.selected() != kDataStatusPage) return;
    const int selected = DataStatusTable.selected();
    // The upper bound matters as well as the negative case: the index comes from the table but is
    // used on DataStatus.files.
    if (selected < 0 || selected >= static_cast<int>(DataStatus.files.size())) {
        DataStatusChart.set_contents({}, "No data file is selected.");
        DataStatusChartText.set_caption(DataStatusChart.description());
        return;
    }
    const DataFileStatus& status = DataStatus.files[static_cast<std::size_t>(selected)];
    // Only a Missing file is turned away here. An Unreadable one goes on to read_chart_data, which
    // returns the points it got and puts the reason in the text.
    if (status.state == DataFileStatus::State::Missing) {
        DataStatusChart.set_contents({}, status.file.symbol + " " + status.file.period + ": no data file.");
        DataStatusChartText.set_caption(DataStatusChart.description());
        return;
    }
    // The span is counted from the file's own last date and not from today, so a file that is far
    // behind is still charted over its last stretch.
    ChartData data = read_chart_data(status.file.path, ChartStatistic.text(),
                                     span_start(status.last_date, ChartSpanText()));
    // The text must be built before the series are moved into the chart below, because
    // chart_description reads the points from data.
    std::string description = status.file.symbol + " " + status.file.period + ", " + ChartSpanText() + ": " +
                              chart_description(data);
    DataStatusChart.set_contents(std::move(data.series), std::move(description));
    DataStatusChartText.set_caption(DataStatusChart.description());
}

} // namespace corvane
