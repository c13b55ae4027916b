// Moving a generated data set on by one trading day: the rows it adds, the update files' overlap,
// issues left behind, and the state it keeps.
#include "tests/server/data_set_fixture.h"
#include "tools/corvanefiles-server/calendar.h"
#include "tools/corvanefiles-server/data_set_state.h"
#include "tools/corvanefiles-server/issue_table.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace corvane::demo {
namespace {

using test::crlf_lines;

GenerateOptions small_set(int until) {
    GenerateOptions options;
    options.issues = 16;
    options.since_year = 2025;
    options.seed = 11;
    options.until_date = until;
    return options;
}

std::size_t line_count(const std::string& dir, const std::string& name) {
    return crlf_lines(test::slurp(dir + "/corvanefiles/DataUS/" + name)).size();
}

// Lines of an issue's rows in an update file.
std::vector<std::string> update_rows(const std::string& dir, const std::string& period,
                                     const std::string& web) {
    std::vector<std::string> rows;
    for (const std::string& line :
         crlf_lines(test::slurp(dir + "/corvanefiles/data/Update-" + period + ".csv")))
        if (line.compare(0, 16, (web + std::string(15, ' ')).substr(0, 15) + " ") == 0)
            rows.push_back(line.substr(16));
    return rows;
}

TEST(Advance, AddsTheNextTradingDayWithTheSpansItClosesAndEqualsAGenerationEndingThatDay) {
    struct Case {
        int until; // the data set's last day before advancing
        int next;  // the trading day advance adds
        bool week, month, quarter;
    };
    const Case cases[] = {
        {20260114, 20260115, false, false, false}, // Wednesday to Thursday
        {20260115, 20260116, true, false, false},  // Thursday to Friday
        {20260129, 20260130, true, true, false},   // Friday 30 January ends a week and a month
        {20260330, 20260331, false, true, true},   // Tuesday 31 March ends a month and a quarter
        {20260702, 20260703, true, false, false},  // Friday 3 July: the 4th is no trading day anyway
        {20261223, 20261224, true, false, false}, // Thursday 24 December ends its week: Christmas is a Friday
        {20261224, 20261228, false, false, false}, // and is skipped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.until);
        test::TempDir advanced, generated;
        generate_data_set(advanced.path(), small_set(c.until));
        const auto before = test::data_set_files(advanced.path());
        const std::vector<std::string> old_rows = update_rows(advanced.path(), "Daily", "DJ30");
        AdvanceResult result = advance_data_set(advanced.path(), 0);
        EXPECT_EQ(date_number(result.day), c.next);
        EXPECT_EQ(result.lagging, 0);

        const char* periods[] = {"Daily", "Weekly", "Monthly", "Quarterly"};
        const bool grows[] = {true, c.week, c.month, c.quarter};
        for (int p = 0; p < 4; ++p) {
            const std::string name = std::string("SP500") + periods[p] + "-CompositeStats.csv";
            EXPECT_EQ(line_count(advanced.path(), name),
                      crlf_lines(before.at("corvanefiles/DataUS/" + name)).size() + (grows[p] ? 1 : 0))
                << name;
        }
        // The update rows move on by one day and keep four rows in common with the previous ones.
        const std::vector<std::string> new_rows = update_rows(advanced.path(), "Daily", "DJ30");
        ASSERT_EQ(new_rows.size(), 5u);
        ASSERT_EQ(old_rows.size(), 5u);
        EXPECT_TRUE(std::equal(old_rows.begin() + 1, old_rows.end(), new_rows.begin()));
        EXPECT_EQ(new_rows.back().substr(0, 11), "D," + std::to_string(c.next) + ",");

        generate_data_set(generated.path(), small_set(c.next));
        const auto advanced_files = test::data_set_files(advanced.path());
        const auto generated_files = test::data_set_files(generated.path());
        ASSERT_EQ(advanced_files.size(), generated_files.size());
        for (const auto& [name, content] : generated_files)
            EXPECT_TRUE(advanced_files.at(name) == content) << name;
    }
}

TEST(Advance, LaggingIssuesKeepTheirFullFilesWhileTheirUpdateRowsMoveOnAndCatchUpLater) {
    test::TempDir dir, expected;
    generate_data_set(dir.path(), small_set(20260105));
    const auto before = test::data_set_files(dir.path());
    const std::vector<IssueSpec> issues = make_issue_table(16, 11);
    // The last two issues of the standard set are left behind.
    std::vector<std::string> behind, current;
    for (const IssueSpec& issue : issues)
        if (issue.tier == DataSetTier::Standard) current.push_back(issue.web_symbol);
    behind.assign(current.end() - 2, current.end());
    current.erase(current.end() - 2, current.end());

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(advance_data_set(dir.path(), 2).lagging, 2);
    const auto after = test::data_set_files(dir.path());
    for (const std::string& web : behind)
        for (const char* set : {"data", "DataAll", "DataUS"}) {
            const std::string name =
                std::string("corvanefiles/") + set + "/" + web + "Daily-CompositeStats.csv";
            EXPECT_TRUE(after.at(name) == before.at(name)) << name;
        }
    for (const std::string& web : current) {
        const std::string name = "corvanefiles/data/" + web + "Daily-CompositeStats.csv";
        EXPECT_EQ(crlf_lines(after.at(name)).size(), crlf_lines(before.at(name)).size() + 3) << name;
    }
    for (const std::string& web : behind) {
        const std::vector<std::string> rows = update_rows(dir.path(), "Daily", web);
        ASSERT_EQ(rows.size(), 5u) << web;
        EXPECT_EQ(rows.back().substr(0, 11), "D,20260108,") << web;
    }

    // Without --lagging the files left behind are written whole and match a fresh generation.
    AdvanceResult result = advance_data_set(dir.path(), 0);
    EXPECT_EQ(result.rebuilt, 2);
    generate_data_set(expected.path(), small_set(date_number(result.day)));
    EXPECT_TRUE(test::data_set_files(dir.path()) == test::data_set_files(expected.path()));
}

TEST(Advance, RefusesADirectoryWithoutOrWithADamagedState) {
    test::TempDir dir;
    EXPECT_THROW(advance_data_set(dir.path(), 0), std::runtime_error);
    generate_data_set(dir.path(), small_set(20260105));
    const std::string state = test::slurp(state_file_path(dir.path()));
    for (std::size_t cut : {std::size_t{0}, std::size_t{30}, state.size() / 2, state.size() - 4}) {
        {
            std::FILE* f = std::fopen(state_file_path(dir.path()).c_str(), "wb");
            std::fwrite(state.data(), 1, cut, f);
            std::fclose(f);
        }
        EXPECT_THROW(advance_data_set(dir.path(), 0), std::runtime_error) << cut;
    }
}

TEST(Advance, StateFileReadsBackExactly) {
    test::TempDir dir;
    generate_data_set(dir.path(), small_set(20260105));
    const std::string path = state_file_path(dir.path());
    DataSetState state = load_state(path);
    EXPECT_EQ(state.issues.size(), 16u);
    EXPECT_EQ(date_number(state.last_day), 20260105);
    save_state(path + ".again", state);
    EXPECT_EQ(test::slurp(path + ".again"), test::slurp(path));
}

} // namespace
} // namespace corvane::demo
