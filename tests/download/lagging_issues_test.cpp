// Issues that the data service leaves behind: a run against a generated data set whose last issues
// stopped days early updates every file without a failure, marks and counts those issues on the
// Data Status page, and names them in its caption, its pop-up and just before the unattended
// summary, with an exit status that stays 0.
#include "tests/download/run_fixture.h"
#include "tools/corvanefiles-server/data_set.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using test::list_file;
using test::read_lines;
using test::write_file;

// The list's issues, from the standard set's master file: name and symbol.
std::vector<std::pair<std::string, std::string>> master_issues(const std::string& path) {
    std::vector<std::pair<std::string, std::string>> issues;
    for (const std::string& line : read_lines(path)) {
        std::size_t comma = line.rfind(',');
        if (comma != std::string::npos) issues.emplace_back(line.substr(0, comma), line.substr(comma + 1));
    }
    return issues;
}

struct LaggingRun : test::ServedFormFixture {
    std::string service = install.root() + "service";
    std::vector<std::pair<std::string, std::string>> issues;

    LaggingRun() {
        demo::GenerateOptions options;
        options.issues = 12;
        options.since_year = 2026;
        options.seed = 5;
        options.until_date = 20261208;
        demo::generate_data_set(service, options);
        // More days than the update files hold: the two issues left behind can no longer be
        // merged up to date, and their local files end where the service's full files do.
        for (int day = 0; day < 6; ++day)
            EXPECT_EQ(demo::advance_data_set(service, 2).lagging, 2);
        const std::string folder = service + "/corvanefiles/data/";
        for (const auto& entry : fs::directory_iterator(folder))
            serve(entry.path().filename().string(), test::read_file(entry.path().string()));
        issues = master_issues(folder + "Masterfile2.csv");
        std::vector<std::string> records;
        for (const auto& [name, symbol] : issues)
            records.push_back(name + "," + symbol);
        write_file(list_dir + "Download1.csv", list_file("eSignal", "1000", records));
        form->GenerateLogFile.set_value(0);
        form->SystemMessagesYes.set_value(false);
        form->SystemMessagesNo.set_value(true);
    }
};

TEST(LaggingIssues, AreMarkedCountedAndNamedAfterARunThatUpdatedEveryFile) {
    LaggingRun f;
    ASSERT_GE(f.issues.size(), 4u);
    // The service leaves the last two issues of the standard set behind: 8 Dec, while the others
    // reach the sixth trading day after it, 16 Dec 2026.
    const std::string first = f.issues[f.issues.size() - 2].second, second = f.issues.back().second;
    const std::string line = "2 issues end before 16 Dec 2026: " + first + " (Daily 8 Dec 2026), " + second +
                             " (Daily 8 Dec 2026).";
    f.form->DownloadList1_Click();
    f.tp.dialogs.boxes.clear();
    f.form->DownLoadButton_Click();

    EXPECT_EQ(f.form->Outcome.FilesFailed, 0);
    EXPECT_EQ(f.form->Outcome.FilesUpdated, static_cast<int>(f.issues.size()));
    const std::string caption = f.form->DownLoadButton.caption();
    EXPECT_EQ(caption.substr(caption.rfind('\n') + 1), line) << caption;
    ASSERT_EQ(f.tp.dialogs.boxes.size(), 1u);
    const std::string& popup = f.tp.dialogs.boxes[0].text;
    EXPECT_EQ(popup.substr(popup.rfind('\r') + 1), line) << popup;

    // The page, opened: every issue's row, the two behind marked, the caption counting them.
    f.form->SSTab1.select(kDataStatusPage);
    EXPECT_EQ(f.form->DataStatusCaption.caption(),
              "2 of " + std::to_string(f.issues.size()) + " data files end before 16 Dec 2026");
    const Table& table = f.form->DataStatusTable;
    ASSERT_EQ(table.rows().size(), f.issues.size());
    // The two behind come first, the files to act on; each group in list order.
    std::vector<std::size_t> order = {f.issues.size() - 2, f.issues.size() - 1};
    for (std::size_t i = 0; i + 2 < f.issues.size(); ++i)
        order.push_back(i);
    for (std::size_t shown = 0; shown < order.size(); ++shown) {
        const std::size_t i = order[shown];
        const Table::Row& row = table.rows()[shown];
        const bool behind = i + 2 >= f.issues.size();
        SCOPED_TRACE(row.cells[0].text);
        EXPECT_EQ(row.cells[0].text, f.issues[i].second);
        EXPECT_EQ(row.cells[2].text, f.issues[i].second + ".csv");
        EXPECT_EQ(row.cells[3].text, behind ? "8 Dec 2026" : "16 Dec 2026");
        EXPECT_EQ(row.cells[6].text, behind ? "Behind" : "Current");
        EXPECT_EQ(row.mark.red >= 0, behind);
        // The rows of the file, as its lines say: the heading aside.
        const auto lines = read_lines(f.data_dir + "Daily/" + f.issues[i].second + ".csv");
        EXPECT_EQ(row.cells[4].text, std::to_string(lines.size() - 1));
    }
}

TEST(LaggingIssues, AreNamedBeforeTheUnattendedSummaryWithoutChangingTheExitStatus) {
    LaggingRun f;
    f.form->DownloadCompleteMessageYes.set_value(false);
    f.form->DownloadCompleteMessageNo.set_value(true);
    f.form->RunListNumber = 1;
    try {
        f.form->AutomatedRuns();
        ADD_FAILURE() << "the program did not end";
    } catch (const test::ProgramEnded&) {
    }
    EXPECT_EQ(f.tp.ending.last_status, 0);
    const std::vector<std::string>& console = f.tp.console.lines;
    ASSERT_EQ(console.size(), 2u);
    EXPECT_EQ(console[0],
              "CorvaneSync: 2 issues end before 16 Dec 2026: " + f.issues[f.issues.size() - 2].second +
                  " (Daily 8 Dec 2026), " + f.issues.back().second + " (Daily 8 Dec 2026).");
    // The run still ends with its summary line.
    EXPECT_NE(console[1].find(std::to_string(f.issues.size()) + " files updated, 0 failed"),
              std::string::npos)
        << console[1];
}

} // namespace
} // namespace corvane
