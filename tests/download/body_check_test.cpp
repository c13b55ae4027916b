// Counting a line's fields as the field reader splits them, a byte order mark and the bounds of lines
// and bodies, and the record of the Base copies that were checked as they came in.
#include "download/body_check.h"
#include "tests/download/download_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace corvane {
namespace {

using test::DownloadFixture;

TEST(CountLineFields, CountsAsTheFieldReaderSplits) {
    const std::pair<std::string, std::optional<std::size_t>> cases[] = {
        {"", 1},
        {",", 2},
        {"a,b,c", 3},
        {" \t\"a,b\" , c", 2},     // a quoted field holds its commas
        {"\"a,b\"x,y\"z,", 3},     // after the closing quote, up to the comma; a quote inside is text
        {"a,\"b,c", std::nullopt}, // a quote left open
        {"a,  \"b,\"\"c\",d", 3},  // a quote right after the closing one opens nothing
        {"a\"b,c\"", 2},           // a quote within a field is text
        {"1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18", 18},
    };
    for (const auto& [line, fields] : cases)
        EXPECT_EQ(count_line_fields(line), fields) << line;

    // Long lines of commas only, around the lengths where the per-lane counts are summed, and a quote
    // far into a long line.
    for (std::size_t length : {4079u, 4080u, 4081u, 8160u, 8161u, 100000u}) {
        const std::string commas(length, ',');
        EXPECT_EQ(count_line_fields(commas), length + 1) << length;
        EXPECT_EQ(count_line_fields(commas + "\"x,y\""), length + 1) << length;
        EXPECT_EQ(count_line_fields(commas + "\"x,y"), std::nullopt) << length;
    }

    // Every length and every place of the commas and of a quoted field, across the sixteen-byte steps.
    for (std::size_t length = 0; length <= 40; ++length) {
        for (std::size_t step = 1; step <= 5; ++step) {
            std::string line(length, '7');
            std::size_t commas = 0;
            for (std::size_t i = step - 1; i < length; i += step, ++commas)
                line[i] = ',';
            EXPECT_EQ(count_line_fields(line), commas + 1) << line;
            // The same line with a field made of a quoted text that holds two commas.
            const std::string quoted = line + ",\"x,y,z\"";
            EXPECT_EQ(count_line_fields(quoted), commas + 2) << quoted;
            EXPECT_EQ(count_line_fields(line + ",\"x,y"), std::nullopt) << line;
        }
    }
}

// What the check makes of a body handed in pieces of the given size: the text for the stored file,
// or the reason it was refused (thrown while the body came, or at its end).
struct Checked {
    std::string stored;
    std::string reason;
    std::size_t written_after_refusal = 0; // bytes handed out by calls after the refusal
};
Checked check_in_pieces(BodyKind kind, const std::string& body, std::size_t piece) {
    Checked result;
    BodyCheck check(kind);
    for (std::size_t at = 0; at < body.size(); at += piece) {
        try {
            const std::string_view out = check.add(body.data() + at, std::min(piece, body.size() - at));
            if (result.reason.empty())
                result.stored.append(out);
            else
                result.written_after_refusal += out.size();
        } catch (const BodyRefused& refused) {
            if (result.reason.empty()) result.reason = refused.what();
        }
    }
    if (!result.reason.empty()) return result;
    BodyCheck::Verdict verdict = check.finish(true);
    if (verdict.accepted)
        result.stored += verdict.tail;
    else
        result.reason = verdict.reason;
    return result;
}

TEST(BodyCheck, DropsAByteOrderMarkAtTheStartHoweverThePiecesSplitIt) {
    const std::string mark = "\xEF\xBB\xBF";
    struct Case {
        const char* what;
        BodyKind kind;
        std::string body;
        std::string stored; // empty with a reason: refused
        const char* reason = "";
    };
    const std::string data = test::data_file(1, 3);
    const Case cases[] = {
        {"master file", BodyKind::MasterFile, mark + "S&P 500,$SPX\nDow Jones 30,$INDU\n",
         "S&P 500,$SPX\r\nDow Jones 30,$INDU\r\n"},
        {"data file", BodyKind::DataFile, mark + test::data_file(1, 3, "\n"), data},
        {"update file", BodyKind::UpdateFile, mark + test::update_line("SP500", test::data_row(2)) + "\r\n",
         test::update_line("SP500", test::data_row(2)) + "\r\n"},
        {"text", BodyKind::Text, mark + "0\r\n\r\nWelcome\r\nexit", "0\r\n\r\nWelcome\r\nexit\r\n"},
        {"text of a mark only", BodyKind::Text, mark, ""},
        {"master file of a mark only", BodyKind::MasterFile, mark, "", "the body is empty"},
        {"a mark, then an empty line", BodyKind::MasterFile, mark + "\r\nn1,A\r\n", "", "line 1 is empty"},
        {"only the first of two marks", BodyKind::Text, mark + mark + "a", mark + "a\r\n"},
        {"a mark further in is text", BodyKind::Text, "a" + mark + "\n", "a" + mark + "\r\n"},
        {"the start of a mark, then text", BodyKind::Text, "\xEF\xBBx\n", "\xEF\xBBx\r\n"},
        {"the start of a mark, then a line end", BodyKind::Text, "\xEF\r\n", "\xEF\r\n"},
        {"a body that ends within a mark", BodyKind::Text, "\xEF\xBB", "\xEF\xBB\r\n"},
        {"a master file that begins like a mark", BodyKind::MasterFile, "\xEF\xBB,A\n", "\xEF\xBB,A\r\n"},
    };
    for (const Case& c : cases) {
        for (std::size_t piece :
             {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{4}, c.body.size()}) {
            const Checked result = check_in_pieces(c.kind, c.body, piece);
            EXPECT_EQ(result.reason, c.reason) << c.what << ", pieces of " << piece;
            EXPECT_EQ(result.stored, c.reason[0] ? std::string() : c.stored)
                << c.what << ", pieces of " << piece;
        }
    }
}

TEST(BodyCheck, RefusesALineOrABodyPastItsBoundAndWritesNothingAfterTheFirstFailedLine) {
    const std::size_t longest = BodyCheck::kLongestLine;
    const std::string heading = test::data_heading();
    // A heading of 68 fields padded to the longest line a body may hold.
    const std::string longest_heading = heading + std::string(longest - heading.size(), 'x');
    const std::string row = test::data_row(2);
    struct Case {
        const char* what;
        BodyKind kind;
        std::string body;
        const char* reason; // empty: accepted
        std::size_t stored; // the bytes handed out before the refusal, at most
    };
    const Case cases[] = {
        {"a heading of the longest length", BodyKind::DataFile, longest_heading + "\r\n" + row + "\r\n", "",
         longest + row.size() + 4},
        {"a heading one byte longer", BodyKind::DataFile, longest_heading + "x\r\n" + row + "\r\n",
         "line 1 is longer than 65536 bytes, more than any line of a data file holds", longest},
        {"zeros without a line end after the heading", BodyKind::DataFile,
         heading + "\r\n" + std::string(3 * longest, '\0'),
         "line 2 is longer than 65536 bytes, more than any line of a data file holds",
         heading.size() + 2 + longest},
        {"a master file line without an end", BodyKind::MasterFile, std::string(longest + 1, 'A'),
         "line 1 is longer than 65536 bytes, more than any line of a master file holds", longest},
        {"an update file line without an end", BodyKind::UpdateFile, std::string(longest + 1, 'A'),
         "line 1 is longer than 65536 bytes, more than any line of an update file holds", longest},
        {"a failed row, then good ones", BodyKind::DataFile,
         heading + "\r\nD,garbage\r\n" + test::data_file(3, 20).substr(heading.size() + 2),
         "line 2 holds 2 fields, not 68", heading.size() + 2 + 9},
        {"a failed first line, then good ones", BodyKind::UpdateFile,
         "<html>\r\n" + test::update_line("SP500", row) + "\r\n", "line 1 holds no issue key and row", 6},
        {"an empty line between rows, then more", BodyKind::DataFile,
         heading + "\r\n\r\n" + row + "\r\n" + row, "line 2 is empty", heading.size() + 2},
        {"text of the largest size", BodyKind::Text, std::string(BodyCheck::kLargestText, 'a'), "",
         BodyCheck::kLargestText + 2},
        {"text one byte larger", BodyKind::Text, std::string(BodyCheck::kLargestText + 1, 'a'),
         "the body is longer than 1 MiB, more than the system message file holds", BodyCheck::kLargestText},
    };
    for (const Case& c : cases) {
        for (std::size_t piece : {std::size_t{7}, std::size_t{4096}, std::size_t{16384}, c.body.size()}) {
            const Checked result = check_in_pieces(c.kind, c.body, piece);
            EXPECT_EQ(result.reason, c.reason) << c.what << ", pieces of " << piece;
            EXPECT_LE(result.stored.size(), c.stored) << c.what << ", pieces of " << piece;
            EXPECT_EQ(result.written_after_refusal, 0u) << c.what << ", pieces of " << piece;
        }
    }
}

TEST(RetrieveDataFile, MarksAFullFileCheckedOnlyWhenItWasStoredWhole) {
    DownloadFixture fx;
    const std::string full = "SP500Daily-CompositeStats.csv";
    const std::string update = "Update-Daily.csv";
    fx.server.put(DownloadFixture::served(full), test::data_file(1, 6));
    fx.server.put(DownloadFixture::served(update), test::update_line("SP500", test::data_row(6)) + "\n");
    fx.f.RetrieveDataFile(full, full);
    fx.f.RetrieveDataFile(update, update);
    EXPECT_EQ(fx.f.CheckedBaseFiles, std::set<std::string>{fx.base_path(full)});

    // A refused answer leaves the stored copy, but no longer one that counts as checked.
    fx.server.put(DownloadFixture::served(full), "<html>maintenance</html>\n");
    EXPECT_THROW(fx.f.RetrieveDataFile(full, full), AppError);
    EXPECT_TRUE(fx.f.CheckedBaseFiles.empty());
}

} // namespace
} // namespace corvane
