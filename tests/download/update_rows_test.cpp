// The update file's lines and keys, the date key, the data file heading test and the name check.
#include "download/update_rows.h"
#include "tests/download/download_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>

namespace corvane {
namespace {

// The key is the first 15 characters, the 16th is passed over whatever it is, and the row starts
// at the 17th; both parts are trimmed. In the third case two blanks and the 13 characters of
// NASDAQ100LONG fill the key, X is dropped and D,1 is left. A line that ends earlier gives an
// empty row, not an error.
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

// Just one leading character may be missing, and from the key, not from the web symbol: P500
// matches SP500, but 500 does not, nor does NYSE match the symbol YSE. Case counts. The empty key
// follows the same rule, so it matches the one-character symbol X and the empty symbol, but not
// SP500.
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

// A shorter row gives what is left of the key. The empty row ends before the third character,
// where a plain substr would throw, and must still give an empty key.
TEST(UpdateRows, DateKeyIsEightCharactersFromTheThird) {
    EXPECT_EQ(date_key("D,20240109,01/09/2024,1"), "20240109");
    EXPECT_EQ(date_key("Q,2024"), "2024");
    EXPECT_EQ(date_key("D,"), "");
    EXPECT_EQ(date_key(""), "");
}

// Days 2 to 7 are six rows of the issue, one of them keyed P500, so day 7 is left out.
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

    // One row is fewer than five, so reading goes on to the end of the file and the last key is
    // that of its last line.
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
    // Gives the first field quotes and a comma inside them. That comma must not count as a
    // separator, or the line would have 69 fields.
    std::string quoted = "\"Period, code\"" + test::data_heading().substr(6);
    struct Case {
        std::string line;
        bool heading;
    };
    // The test counts fields and does not look at the words, so a data row passes too, while 69 or
    // 67 fields are refused.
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

// Separators, a colon, a quote, a percent sign, control characters, two dots in a row and the lone
// dot are refused. Single dots inside or in front of a name pass, as does the empty part.
TEST(UpdateRows, RefusesNamePartsThatCouldLeaveTheDataDirectory) {
    struct Case {
        // A std::string, because one case holds a NUL in the middle: it is built with its length
        // of 5, as the constructor without a length would stop after nul.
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
        {".", false},
        {".X", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_acceptable_name_part(c.symbol), c.acceptable) << c.symbol;
}

// An update file of many issues: keys in both forms, issues without rows, issues with more than
// five, rows in falling date order, lines of issues interleaved, blank and short lines.
struct GeneratedUpdateFile {
    std::vector<std::string> lines;
    std::vector<std::string> symbols; // web symbols worth asking for
};

GeneratedUpdateFile generate_update_file(unsigned seed) {
    std::mt19937 rng(seed);
    GeneratedUpdateFile file;
    std::vector<std::string> lines;
    for (int issue = 0; issue < 300; ++issue) {
        // Issues divisible by 3 begin with $ and the others with X, and the number keeps the short
        // keys, such as SYM1 and SYM3, distinct from issue to issue.
        std::string web_symbol = (issue % 3 ? "X" : "$") + std::string("SYM") + std::to_string(issue);
        file.symbols.push_back(web_symbol);
        int rows = static_cast<int>(rng() % 9); // 0 to 8
        bool falling = rng() % 4 == 0;
        for (int r = 0; r < rows; ++r) {
            // Falling issues run from day 28 down to day 21 at the lowest, the others from day 1
            // up to day 8 at most, so an index that sorted rows by date would be found out.
            int day = falling ? 28 - r : 1 + r;
            // Both key forms: the web symbol, and the web symbol without its first character.
            std::string key = rng() % 2 ? web_symbol : web_symbol.substr(1);
            lines.push_back(test::update_line(key, test::data_row(day)));
        }
    }
    // These keys overlap through the dropped first character: B is the short form of AB, and the
    // empty key that of both A and B. Asking for AB must therefore gather the lines of two keys in
    // file order.
    for (const char* key : {"", "A", "B", "AB"})
        for (int r = 0; r < 3; ++r)
            lines.push_back(test::update_line(key, test::data_row(r + 1)));
    lines.push_back("");
    lines.push_back("SHORT");
    lines.push_back("A");
    // Interleaved: most lines stay near their place, some move far.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::size_t j = rng() % 5 == 0 ? rng() % lines.size() : std::min(lines.size() - 1, i + rng() % 3);
        std::swap(lines[i], lines[j]);
    }
    file.lines = lines;
    // SYM1 is the short key of XSYM1 asked for as a symbol of its own, XAB and XSHORT reach their
    // lines only through the short form, and NOSUCH has no lines.
    for (const char* extra : {"", "A", "B", "AB", "XAB", "SHORT", "XSHORT", "NOSUCH", "SYM1", "SYM3"})
        file.symbols.push_back(extra);
    return file;
}

// collect_update_rows reads the file anew for each symbol and serves as the reference for one
// index built from the same file. The last key needs the most care: with five rows found it is the
// key of the fifth, with fewer it is the key of the file's last line, whichever issue that belongs
// to.
TEST(UpdateFileIndex, GivesTheRowsAndLastKeyOfTheRescanForEveryIssue) {
    test::TempInstall install;
    std::string path = install.path("Update-Daily.csv");
    struct Layout {
        const char* name;
        const char* line_end;
        bool final_line_end;
    };
    const Layout layouts[] = {
        {"CR LF", "\r\n", true}, {"LF", "\n", true}, {"CR", "\r", false}, {"no end", "\r\n", false}};
    for (unsigned seed : {1u, 2u, 3u}) {
        GeneratedUpdateFile generated = generate_update_file(seed);
        for (const Layout& layout : layouts) {
            std::string content;
            for (std::size_t i = 0; i < generated.lines.size(); ++i) {
                content += generated.lines[i];
                if (i + 1 < generated.lines.size() || layout.final_line_end) content += layout.line_end;
            }
            test::write_raw(path, content);
            UpdateFileIndex index(path);
            std::size_t with_five = 0, with_none = 0;
            for (const std::string& symbol : generated.symbols) {
                IssueUpdateRows expected = collect_update_rows(path, symbol);
                IssueUpdateRows found = index.rows_for(symbol);
                // A difference ends the test here, since the loop below uses the size of one list
                // to index both.
                ASSERT_EQ(found.rows.size(), expected.rows.size()) << layout.name << " " << symbol;
                for (std::size_t i = 0; i < found.rows.size(); ++i) {
                    EXPECT_EQ(found.rows[i].row, expected.rows[i].row)
                        << layout.name << " " << symbol << " " << i;
                    EXPECT_EQ(found.rows[i].key, expected.rows[i].key)
                        << layout.name << " " << symbol << " " << i;
                }
                EXPECT_EQ(found.last_key, expected.last_key) << layout.name << " " << symbol;
                with_five += expected.rows.size() == 5;
                with_none += expected.rows.empty();
            }
            // The file holds both kinds of issue the comparison is about.
            EXPECT_GT(with_five, 20u);
            EXPECT_GT(with_none, 20u);
        }
    }
}

TEST(UpdateFileIndex, EmptyAndMissingFilesAnswerAsTheRescan) {
    test::TempInstall install;
    std::string path = install.path("Update-Daily.csv");
    test::write_raw(path, "");
    IssueUpdateRows found = UpdateFileIndex(path).rows_for("SP500");
    EXPECT_TRUE(found.rows.empty());
    EXPECT_EQ(found.last_key, "");
    std::string missing = install.path("Base/Update-Weekly.csv");
    int rescan_error = 0, index_error = 0;
    try {
        collect_update_rows(missing, "SP500");
    } catch (const AppError& e) {
        rescan_error = e.number();
    }
    try {
        UpdateFileCache cache;
        cache.index_for(missing);
    } catch (const AppError& e) {
        index_error = e.number();
    }
    // Both numbers start at 0, so this proves that the rescan threw; without it, two calls that
    // raised no error would compare as equal.
    EXPECT_NE(rescan_error, 0);
    EXPECT_EQ(index_error, rescan_error);
}

// Sets the modification time alone. On POSIX systems the change time then moves to the present,
// which is how a rewritten file with an old modification time can still be told apart.
void set_modification_time(const std::string& path, std::filesystem::file_time_type time) {
    std::filesystem::last_write_time(path, time);
}

TEST(UpdateFileCache, ReadsAFileOnceAndAgainWhenItChanged) {
    test::TempInstall install;
    std::string path = install.path("Update-Daily.csv");
    // An hour back is far enough from the moment of reading for the index to be kept, so the three
    // calls below cost one read.
    auto long_ago = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    auto rows_of = [](const IssueUpdateRows& found) {
        std::vector<std::string> rows;
        for (const UpdateRow& r : found.rows)
            rows.push_back(r.row);
        return rows;
    };
    test::write_file(
        path, {test::update_line("SP500", test::data_row(1)), test::update_line("SP500", test::data_row(2))});
    set_modification_time(path, long_ago);
    UpdateFileCache cache;
    for (int call = 0; call < 3; ++call)
        EXPECT_EQ(rows_of(cache.index_for(path).rows_for("SP500")),
                  rows_of(collect_update_rows(path, "SP500")));
    EXPECT_EQ(cache.reads(), 1u);

    // Rewritten in place with the same size and the old modification time: the change time tells.
    test::write_file(
        path, {test::update_line("SP500", test::data_row(3)), test::update_line("SP500", test::data_row(4))});
    set_modification_time(path, long_ago);
    EXPECT_EQ(rows_of(cache.index_for(path).rows_for("SP500")),
              (std::vector<std::string>{test::data_row(3), test::data_row(4)}));
    EXPECT_EQ(cache.reads(), 2u);

    // Replaced by another file: a new inode.
    std::string fresh = install.path("fresh.csv");
    test::write_file(fresh, {test::update_line("SP500", test::data_row(5))});
    std::filesystem::rename(fresh, path);
    EXPECT_EQ(rows_of(cache.index_for(path).rows_for("SP500")),
              (std::vector<std::string>{test::data_row(5)}));
    EXPECT_EQ(cache.reads(), 3u);

    // Just written: it may still change within the tick of its times, so it is not trusted yet.
    EXPECT_EQ(rows_of(cache.index_for(path).rows_for("SP500")),
              (std::vector<std::string>{test::data_row(5)}));
    EXPECT_EQ(cache.reads(), 4u);
    // This rewrite comes right after a read and may share its time stamps; the new row has to be
    // seen all the same.
    test::write_file(path, {test::update_line("SP500", test::data_row(6))});
    EXPECT_EQ(rows_of(cache.index_for(path).rows_for("SP500")),
              (std::vector<std::string>{test::data_row(6)}));

    // Another path is another file.
    std::string weekly = install.path("Update-Weekly.csv");
    test::write_file(weekly, {test::update_line("SP500", test::data_row(7, 'W'))});
    EXPECT_EQ(rows_of(cache.index_for(weekly).rows_for("SP500")),
              (std::vector<std::string>{test::data_row(7, 'W')}));
}

} // namespace
} // namespace corvane
