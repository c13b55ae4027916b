// The update file's lines and keys, the date key, the data file heading test and the name check.
#include "download/update_rows.h"
#include "tests/download/download_fixture.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(UpdateRows, SplitsALineIntoKeyAndRow) {
    struct Case {
        std::string line;
        const char* key;
        const char* row;
    };
    const Case cases[] = {
        {test::update_line("SP500", "D,20240109,x"), "SP500", "D,20240109,x"},
        {"SP500          |  D,20240109,x  ", "SP500", "D,20240109,x"},
        {"  NASDAQ100LONGXD,1", "NASDAQ100LONG", "D,1"},
        {"SP500", "SP500", ""},
        {"SP500           ", "SP500", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        UpdateLine line = split_update_line(c.line);
        EXPECT_EQ(line.key, c.key) << c.line;
        EXPECT_EQ(line.row, c.row) << c.line;
    }
}

TEST(UpdateRows, MatchesTheWebSymbolOrTheWebSymbolWithoutItsFirstCharacter) {
    struct Case {
        const char* key;
        const char* web_symbol;
        bool matches;
    };
    const Case cases[] = {
        {"SP500", "SP500", true},  {"P500", "SP500", true}, {"SP50", "SP500", false},
        {"sp500", "SP500", false}, {"500", "SP500", false}, {"XSP500", "SP500", false},
        {"", "SP500", false},      {"", "X", true},         {"", "", true},
        {"NYSE", "NYSE", true},    {"YSE", "NYSE", true},   {"NYSE", "YSE", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_issue_key(c.key, c.web_symbol), c.matches) << c.key << " / " << c.web_symbol;
}

TEST(UpdateRows, DateKeyIsEightCharactersFromTheThird) {
    EXPECT_EQ(date_key("D,20240109,01/09/2024,1"), "20240109");
    EXPECT_EQ(date_key("Q,2024"), "2024");
    EXPECT_EQ(date_key("D,"), "");
    EXPECT_EQ(date_key(""), "");
}

TEST(UpdateRows, CollectsAtMostFiveRowsOfTheIssueInFileOrder) {
    test::TempInstall install;
    std::string path = install.path("Update-Daily.csv");
    test::write_file(
        path, {test::update_line("NYSE", test::data_row(1)), test::update_line("SP500", test::data_row(2)),
               test::update_line("P500", test::data_row(3)), test::update_line("SP500", test::data_row(4)),
               test::update_line("SP500", test::data_row(5)), test::update_line("SP500", test::data_row(6)),
               test::update_line("SP500", test::data_row(7)), test::update_line("DJ30", test::data_row(8))});
    IssueUpdateRows found = collect_update_rows(path, "SP500");
    ASSERT_EQ(found.rows.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(found.rows[static_cast<std::size_t>(i)].row, test::data_row(i + 2));
        EXPECT_EQ(found.rows[static_cast<std::size_t>(i)].key, "2024010" + std::to_string(i + 2));
    }
    // Reading stopped at the fifth row: the key last read is the issue's own.
    EXPECT_EQ(found.last_key, "SP500");

    IssueUpdateRows nyse = collect_update_rows(path, "NYSE");
    ASSERT_EQ(nyse.rows.size(), 1u);
    EXPECT_EQ(nyse.last_key, "DJ30");

    IssueUpdateRows none = collect_update_rows(path, "AMEX");
    EXPECT_TRUE(none.rows.empty());
}

TEST(UpdateRows, EmptyUpdateFileGivesNoRowsAndAnEmptyKey) {
    test::TempInstall install;
    std::string path = install.path("Update-Daily.csv");
    test::write_raw(path, "");
    IssueUpdateRows found = collect_update_rows(path, "SP500");
    EXPECT_TRUE(found.rows.empty());
    EXPECT_EQ(found.last_key, "");
}

TEST(UpdateRows, RecognisesADataFileHeadingByItsSixtyEightFields) {
    std::string quoted = "\"Period, code\"" + test::data_heading().substr(6);
    struct Case {
        std::string line;
        bool heading;
    };
    const Case cases[] = {
        {test::data_heading(), true},
        {test::data_row(3), true},
        {quoted, true},
        {test::data_heading() + ",Extra", false},
        {test::data_heading().substr(0, test::data_heading().rfind(',')), false},
        {"<html><body>404 Not Found</body></html>", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_data_file_heading(c.line), c.heading) << c.line;
}

TEST(UpdateRows, RefusesNamePartsThatCouldLeaveTheDataDirectory) {
    struct Case {
        std::string symbol;
        bool acceptable;
    };
    const Case cases[] = {
        {"$SPX", true},
        {"SP500", true},
        {"^DJI", true},
        {"_IXIC", true},
        {"BRK.B", true},
        {"", true},
        {"a/b", false},
        {"a\\b", false},
        {"C:x", false},
        {"..", false},
        {"x..y", false},
        {"\"q", false},
        {"50%", false},
        {"tab\tx", false},
        {"nl\nx", false},
        {"cr\rx", false},
        {std::string("nul\0x", 5), false},
        {"del\x7fx", false},
        {"$..", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_acceptable_name_part(c.symbol), c.acceptable) << c.symbol;
}

} // namespace
} // namespace corvane
