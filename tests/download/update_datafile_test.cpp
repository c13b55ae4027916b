// Rebuilding one local data file from its Base copy and the period's update file.
#include "base/number_text.h"
#include "tests/download/download_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

namespace corvane {
namespace {

using test::data_lines;
using test::data_row;
using test::DownloadFixture;
using test::update_line;

// One name serves the Base copy, the file asked of the server and, with VendorOther set, the local
// file in the data directory.
const std::string kFull = "SP500Daily-CompositeStats.csv";

// The update's own version of a row, told apart from the Base copy's row of the same day.
std::string revised_row(int day) {
    // The 7 is joined to the last field without a comma, so the row keeps its field count and its
    // date key and differs only in that last value.
    return data_row(day) + "7";
}

// Puts the form in the state UpdateDatafile starts from, for the issue $SPX. The symbol must be
// set first, then corrected, and the file names built last. After that, update lines keyed SP500
// or P500 belong to the issue, and the local file is Daily/$SPX.csv.
struct UpdateFixture : DownloadFixture {
    UpdateFixture() {
        f.IssueSymbol = "$SPX";
        f.WebSymbolCorrection(f.IssueSymbol);
        f.SetDataFileNames();
    }
    std::string local() const { return data_dir() + "Daily/$SPX.csv"; }
    void write_update(const std::vector<std::string>& lines) {
        test::write_file(base_path("Update-Daily.csv"), lines);
    }
    int times_logged(const std::string& context, const std::string& message) const {
        auto entries = log_entries();
        return static_cast<int>(std::count(entries.begin(), entries.end(), context + " - " + message));
    }
};

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The issue's first update row is the overlap: the local file takes the Base rows up to it and the
// update's rows after it. With Base days 1 to 10 and update days 9 to 13, days 1 to 9 come from
// the Base copy and 10 to 13 from the update, so the Base copy's own day 10 is dropped. When the
// update holds the overlap row alone, the local file equals the Base copy.
TEST(UpdateDatafile, MergesTheNewerUpdateRowsAfterTheOverlapRow) {
    struct Case {
        const char* key; // the issue key of the update lines
        int first_update, last_update;
        std::vector<std::string> local;
    };
    // Base copy: days 1 to 10. The update rows of days after the overlap row replace the Base copy's.
    const Case cases[] = {
        {"SP500", 9, 13,
         concat(data_lines(1, 9), {revised_row(10), revised_row(11), revised_row(12), revised_row(13)})},
        {"P500", 9, 13,
         concat(data_lines(1, 9), {revised_row(10), revised_row(11), revised_row(12), revised_row(13)})},
        {"SP500", 7, 11,
         concat(data_lines(1, 7), {revised_row(8), revised_row(9), revised_row(10), revised_row(11)})},
        {"SP500", 10, 12, concat(data_lines(1, 10), {revised_row(11), revised_row(12)})},
        {"SP500", 10, 10, data_lines(1, 10)},
    };
    for (const Case& c : cases) {
        UpdateFixture fx;
        test::write_file(fx.base_path(kFull), data_lines(1, 10));
        test::write_file(fx.local(), {"previous local file"});
        // Rows of another issue come first, with days the Base copy also holds. Were the key
        // ignored, they could be taken as the overlap and leave an unrevised day 10 in the local
        // file.
        std::vector<std::string> update{update_line("NYSE", data_row(9)), update_line("NYSE", data_row(10))};
        for (int day = c.first_update; day <= c.last_update; ++day)
            update.push_back(update_line(c.key, day == c.first_update ? data_row(day) : revised_row(day)));
        fx.write_update(update);

        fx.f.UpdateDatafile();
        EXPECT_EQ(test::read_lines(fx.local()), c.local) << c.key << " " << c.first_update;
        EXPECT_EQ(test::read_lines(fx.base_path(kFull)), data_lines(1, 10));
        EXPECT_TRUE(fx.server.requests().empty());
        EXPECT_TRUE(fx.logged("Daily", "UpdateDatafile"));
        EXPECT_FALSE(fx.log_holds("Can't update"));
        EXPECT_FALSE(fx.log_holds("DownloadSymbol - "));
        EXPECT_EQ(std::filesystem::directory_iterator(fx.data_dir() + "Daily")->path().filename(),
                  "$SPX.csv");
    }
}

TEST(UpdateDatafile, WorkedExampleEndsWithDaysNineToThirteenOnceEach) {
    UpdateFixture fx;
    test::write_file(fx.base_path(kFull), data_lines(1, 10));
    std::vector<std::string> update;
    for (int day = 9; day <= 13; ++day)
        update.push_back(update_line("SP500", data_row(day)));
    fx.write_update(update);
    fx.f.UpdateDatafile();
    EXPECT_EQ(test::read_lines(fx.local()), data_lines(1, 13));
}

// With fewer than five rows found, the search runs on to the end of the update file, and the key
// read last decides the diagnostic. After the tail that is NAS100, not DJ30, and it differs from
// SP500, so the entry is written; without a tail the last key is the issue's own and nothing is
// logged. The merge gives days 1 to 12 either way.
TEST(UpdateDatafile, FewerThanFiveRowsFollowedByAnotherIssueLogsTheDiagnostic) {
    struct Case {
        std::vector<std::string> tail; // lines after the issue's three rows
        bool diagnostic;
    };
    const Case cases[] = {
        {{update_line("DJ30", data_row(11)), update_line("NAS100", data_row(11))}, true},
        {{}, false},
    };
    for (const Case& c : cases) {
        UpdateFixture fx;
        test::write_file(fx.base_path(kFull), data_lines(1, 10));
        fx.write_update(concat({update_line("SP500", data_row(10)), update_line("SP500", data_row(11)),
                                update_line("SP500", data_row(12))},
                               c.tail));
        fx.f.UpdateDatafile();
        EXPECT_EQ(fx.logged("Daily", "DownloadSymbol - NAS100 WebSymbol - SP500 Error Number:   0 - "),
                  c.diagnostic);
        EXPECT_EQ(fx.log_holds("DownloadSymbol - "), c.diagnostic);
        EXPECT_EQ(test::read_lines(fx.local()), data_lines(1, 12));
    }
}

TEST(UpdateDatafile, RowsOfTheBaseCopyAreCopiedTrimmed) {
    UpdateFixture fx;
    std::vector<std::string> base = data_lines(1, 3);
    base.push_back("  " + data_row(4) + " ");
    for (int day = 5; day <= 6; ++day)
        base.push_back(data_row(day));
    test::write_file(fx.base_path(kFull), base);
    fx.write_update({update_line("SP500", data_row(6)), update_line("SP500", data_row(7))});
    fx.f.UpdateDatafile();
    EXPECT_EQ(test::read_lines(fx.local()), data_lines(1, 7));
    EXPECT_EQ(fx.f.Outcome.FilesUpdated, 1);
}

// The odd line stands between days 3 and 4 and makes the whole Base copy unusable, so the full
// file is downloaded once. It ends on day 6, the first day of the update, so the second attempt
// finds its overlap and adds day 7. FilesFailed stays 0, because the run recovered.
TEST(UpdateDatafile, BaseCopyWithALineThatIsNoRowIsFetchedAfresh) {
    // A blank line or a short row would shift every field after it for the readers of the file.
    for (const std::string& odd : {std::string(""), std::string("D,20240104,01/04/2024,1,2")}) {
        UpdateFixture fx;
        std::vector<std::string> base = data_lines(1, 3);
        base.push_back(odd);
        base.push_back(data_row(4));
        test::write_file(fx.base_path(kFull), base);
        test::write_file(fx.local(), data_lines(1, 2));
        fx.server.put(DownloadFixture::served(kFull), test::data_file(1, 6));
        fx.write_update({update_line("SP500", data_row(6)), update_line("SP500", data_row(7))});
        fx.f.UpdateDatafile();
        EXPECT_EQ(test::read_lines(fx.local()), data_lines(1, 7)) << odd;
        EXPECT_EQ(fx.server.request_count(DownloadFixture::served(kFull)), 1u) << odd;
        EXPECT_TRUE(fx.log_holds("is not a datafile")) << odd;
        EXPECT_EQ(fx.f.Outcome.FilesFailed, 0) << odd;
    }
}

// The Base copy ends on day 5 and the update starts on day 9, so joining them would lose days 6 to
// 8. One download replaces the Base copy with days 1 to 10, day 9 then matches, and the local file
// ends on day 13.
TEST(UpdateDatafile, StaleBaseCopyIsFetchedAfreshOnceAndThenMerged) {
    UpdateFixture fx;
    test::write_file(fx.base_path(kFull), data_lines(1, 5));
    fx.server.put(DownloadFixture::served(kFull), test::data_file(1, 10, "\n"));
    std::vector<std::string> update;
    for (int day = 9; day <= 13; ++day)
        update.push_back(update_line("SP500", data_row(day)));
    fx.write_update(update);
    fx.f.UpdateDatafile();
    EXPECT_EQ(test::read_lines(fx.local()), data_lines(1, 13));
    EXPECT_EQ(test::read_lines(fx.base_path(kFull)), data_lines(1, 10));
    EXPECT_EQ(fx.server.request_count(DownloadFixture::served(kFull)), 1u);
    EXPECT_EQ(fx.f.GetFileCount, 1);
    EXPECT_EQ(fx.times_logged("", "UpdateDatafile - $SPX.csv$SPX - Can't update - getting full file"), 1);
    EXPECT_FALSE(fx.log_holds("Could not update"));
}

// The update has no row of the issue, so no Base copy can overlap. Each failed merge fetches the
// full file again, and after the second fetch UpdateDatafile gives up: two requests, two log
// entries, then the closing message. The local file still moves from day 3 to day 6, by taking the
// fresh full file as it is.
TEST(UpdateDatafile, NoOverlapEvenAfterFreshFilesLeavesTheFreshFullFileAsLocalFile) {
    UpdateFixture fx;
    test::write_file(fx.base_path(kFull), data_lines(1, 5));
    test::write_file(fx.local(), data_lines(1, 3));
    fx.server.put(DownloadFixture::served(kFull), test::data_file(1, 6, "\n"));
    fx.write_update({update_line("NYSE", data_row(6))});
    fx.f.UpdateDatafile();
    EXPECT_EQ(fx.server.request_count(DownloadFixture::served(kFull)), 2u);
    EXPECT_EQ(fx.f.GetFileCount, 2);
    EXPECT_EQ(fx.times_logged("", "UpdateDatafile - $SPX.csv$SPX - Can't update - getting full file"), 2);
    EXPECT_TRUE(fx.logged(
        "Daily", "UpdateDatafile - $SPX.csv$SPX - Could not update after downloading a fresh base file"));
    EXPECT_EQ(test::read_lines(fx.local()), data_lines(1, 6));
    EXPECT_EQ(test::read_lines(fx.base_path(kFull)), data_lines(1, 6));
}

// The replacement page is refused with BadBody after a single request, so there is no second
// round, and the previous local file with days 1 to 4 must outlive the failure.
TEST(UpdateDatafile, BaseCopyThatIsAnErrorPageKeepsThePreviousLocalFile) {
    // An error page stored by an earlier program, and the server still answering with one.
    UpdateFixture fx;
    const std::string page = "<html><body>Service temporarily unavailable</body></html>";
    test::write_file(fx.base_path(kFull), {page});
    test::write_file(fx.local(), data_lines(1, 4));
    fx.server.put(DownloadFixture::served(kFull), page);
    std::vector<std::string> update;
    for (int day = 4; day <= 8; ++day)
        update.push_back(update_line("SP500", data_row(day)));
    fx.write_update(update);
    fx.f.UpdateDatafile();
    EXPECT_EQ(fx.server.request_count(DownloadFixture::served(kFull)), 1u);
    EXPECT_TRUE(fx.log_holds("UpdateDatafile - $SPX.csv$SPX Error Number:   " + std::to_string(err::BadBody) +
                             " - The data server sent an unusable " + kFull));
    EXPECT_EQ(fx.f.Outcome.FilesFailed, 1);
    EXPECT_EQ(test::read_lines(fx.local()), data_lines(1, 4));
    // The distance to the end iterator is the number of entries in Daily; 1 means that no
    // half-made file is left beside the local one.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(fx.data_dir() + "Daily"),
                            std::filesystem::directory_iterator()),
              1);
}

// Each case starts from files that would merge and then spoils one of them through arrange. A
// missing Base copy is reported as FileNotFound, while an empty one leads to a download that fails
// with HttpStatus.
TEST(UpdateDatafile, ErrorsAreLoggedAndLeaveThePreviousLocalFileWhole) {
    struct Case {
        const char* what;
        int error_number;
        std::function<void(UpdateFixture&)> arrange;
    };
    const Case cases[] = {
        {"missing update file", err::FileNotFound,
         [](UpdateFixture& fx) { std::filesystem::remove(fx.base_path("Update-Daily.csv")); }},
        {"missing Base copy", err::FileNotFound,
         [](UpdateFixture& fx) { std::filesystem::remove(fx.base_path(kFull)); }},
        // An empty Base copy is fetched afresh, and the server has no full file.
        {"empty Base copy", err::HttpStatus,
         [](UpdateFixture& fx) { test::write_raw(fx.base_path(kFull), ""); }},
        // No overlap, and the fresh full file is missing on the server: the copy made so far is dropped.
        {"failed fresh download", err::HttpStatus, [](UpdateFixture& fx) { fx.write_update({}); }},
    };
    for (const Case& c : cases) {
        UpdateFixture fx;
        test::write_file(fx.base_path(kFull), data_lines(1, 10));
        test::write_file(fx.local(), data_lines(1, 4));
        fx.write_update({update_line("SP500", data_row(10)), update_line("SP500", data_row(11))});
        c.arrange(fx);
        fx.f.UpdateDatafile();
        // The context is empty, hence the leading separator. The prefix ends before the message,
        // so the error number is compared and the wording is left open.
        std::string prefix =
            " - UpdateDatafile - $SPX.csv$SPX Error Number:   " + std::to_string(c.error_number) + " - ";
        auto entries = fx.log_entries();
        EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [&](const std::string& e) {
            return e.rfind(prefix, 0) == 0;
        })) << c.what;
        EXPECT_EQ(fx.f.Outcome.FilesFailed, 1) << c.what;
        EXPECT_EQ(fx.f.Outcome.FilesUpdated, 0) << c.what;
        EXPECT_EQ(test::read_lines(fx.local()), data_lines(1, 4)) << c.what;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(fx.data_dir() + "Daily"),
                                std::filesystem::directory_iterator()),
                  1)
            << c.what;
    }
}

// A count that already stands at 5 ends the method before any file is written, even though these
// two files would merge without a download.
TEST(UpdateDatafile, StopsAtTheRetrievalLimit) {
    UpdateFixture fx;
    test::write_file(fx.base_path(kFull), data_lines(1, 10));
    fx.write_update({update_line("SP500", data_row(10)), update_line("SP500", data_row(11))});
    fx.f.GetFileCount = 5;
    fx.f.UpdateDatafile();
    EXPECT_TRUE(fx.logged("Daily", "GetFileCount =  5 in UpdateDatafile - Exiting Sub"));
    EXPECT_FALSE(file_exists(fx.local()));
    EXPECT_TRUE(fx.server.requests().empty());
}

// The constructor built the names before VendorOther was set, so they have to be built again with
// the flag in place. The local file then has the same name as the Base copy and differs only by
// its directory.
TEST(UpdateDatafile, OtherVendorWritesIntoTheDataDirectoryItself) {
    UpdateFixture fx;
    fx.f.VendorOther.set_value(true);
    fx.f.IssueSymbol = "$SPX";
    ASSERT_TRUE(fx.f.SetDataFileNames());
    test::write_file(fx.base_path(kFull), data_lines(1, 10));
    fx.write_update({update_line("SP500", data_row(10)), update_line("SP500", data_row(11))});
    fx.f.UpdateDatafile();
    EXPECT_EQ(test::read_lines(fx.data_dir() + kFull), data_lines(1, 11));
    EXPECT_FALSE(std::filesystem::exists(fx.data_dir() + "Daily"));
}

// Splits a file's text into lines as the program reads them: a line ends at CR LF, CR or LF.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t end = text.find_first_of("\r\n", i);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(i, end - i));
        i = end;
        // CR followed by LF is one line end, while LF after a complete line end makes a blank
        // line: "a\r\n\nb" gives a, an empty line and b.
        if (i < text.size() && text[i] == '\r') {
            ++i;
            if (i < text.size() && text[i] == '\n') ++i;
        } else if (i < text.size()) {
            ++i;
        }
    }
    return lines;
}

// Large Base copies with odd lines (blanks and tabs around rows, all three line ends, blank lines,
// NUL bytes, a line longer than a read block, no final line end) give the local file the merge
// rules describe, byte for byte.
TEST(UpdateDatafile, OddLargeBaseCopiesGiveTheLocalFileOfTheMergeRules) {
    std::mt19937 rng(4242);
    // The key 10000000 + n differs from row to row, and three opening fields plus columns 4 to 68
    // make the 68 fields of a row. Row 1 reads D,10000001,x,11 and so on up to 75.
    auto row = [](int n) {
        std::string r = "D," + std::to_string(10000000 + n) + ",x";
        for (int column = 4; column <= 68; ++column)
            r += "," + std::to_string(n * 7 + column);
        return r;
    };
    const char* line_ends[] = {"\r\n", "\n", "\r"};
    const char* decorations[] = {"", "", "", " ", "\t", " \t "};
    for (int round = 0; round < 6; ++round) {
        UpdateFixture fx;
        int rows = 500 + static_cast<int>(rng() % 4000);
        std::string base = test::data_heading() + "\r\n";
        for (int n = 1; n <= rows; ++n) {
            base += decorations[rng() % 6] + row(n) + decorations[rng() % 6];
            base += line_ends[rng() % 3];
            // A row far longer than the reader's block (every line of a Base copy must be a row: a
            // blank or junk line makes it a file to fetch afresh).
            if (n == rows / 2 && round % 2) {
                // Only the third field grows, so this remains a row of 68 fields. It lies ahead of
                // the overlap and therefore has to be copied in full.
                std::string long_row = row(n);
                long_row.replace(long_row.find(",x,"), 3, "," + std::string(300000, 'L') + ",");
                base += long_row + "\r\n";
            }
        }
        if (round % 3 == 0) base.resize(base.find_last_not_of("\r\n") + 1); // no final line end
        test::write_raw(fx.base_path(kFull), base);
        // The overlap falls on one of the last five rows, so up to four Base rows after it give
        // way to the update's.
        int overlap = rows - static_cast<int>(rng() % 5);
        std::vector<std::string> update{update_line("NYSE", row(1))};
        // Odd numbers use the web symbol as key and even ones the form without its first
        // character, so the rows of both forms must be gathered as one issue's.
        for (int n = overlap; n < overlap + 5; ++n)
            update.push_back(update_line(n % 2 ? "SP500" : "P500", n == overlap ? row(n) : row(n) + "7"));
        fx.write_update(update);

        // The merge rules: the heading, the trimmed lines up to the overlap row, then the newer rows.
        std::vector<std::string> lines = lines_of(base);
        std::string expected = lines[0] + "\r\n";
        for (std::size_t i = 1; i < lines.size(); ++i) {
            std::string trimmed = trim(lines[i]);
            expected += trimmed + "\r\n";
            if (trimmed == row(overlap)) break;
        }
        for (int n = overlap + 1; n < overlap + 5; ++n)
            expected += row(n) + "7\r\n";

        fx.f.UpdateDatafile();
        // A plain comparison keeps a mismatch from printing two texts that can be more than a
        // megabyte long.
        EXPECT_TRUE(test::read_file(fx.local()) == expected) << "round " << round;
        EXPECT_TRUE(fx.server.requests().empty());
    }
}

} // namespace
} // namespace corvane
