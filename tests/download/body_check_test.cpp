// Counting a line's fields as the field reader splits them, and the record of the Base copies that
// were checked as they came in.
#include "download/body_check.h"
#include "tests/download/download_fixture.h"

#include <gtest/gtest.h>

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
