// The tail read of a data file against the full read by the row reader: the same last row and the
// same number of rows over a table of file shapes, and the errors of files it cannot read.
#include "base/app_error.h"
#include "records/data_file_tail.h"
#include "tests/support/composite_data.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using test::composite_heading;
using test::CompositeLine;

// What the full reader makes of a file: the rows it reads before its end or its first error.
struct FullRead {
    std::vector<CompositeStatsRow> rows;
    int error = 0;
};

FullRead read_all(const std::string& path) {
    FullRead result;
    try {
        CompositeRowReader reader(path);
        reader.skip_heading();
        while (!reader.at_end()) {
            CompositeStatsRow row;
            reader.read_row(row);
            result.rows.push_back(row);
        }
    } catch (const AppError& e) {
        result.error = e.number();
    }
    return result;
}

bool same_row(const CompositeStatsRow& a, const CompositeStatsRow& b) {
    for (int column = 1; column <= kCompositeColumns; ++column) {
        const ColumnValue& x = a.column(column);
        const ColumnValue& y = b.column(column);
        if (x.kind != y.kind || x.number != y.number || x.text != y.text) return false;
    }
    return true;
}

std::string rows_text(int first, int last, const std::string& end) {
    std::string text;
    for (int day = first; day <= last; ++day)
        text += CompositeLine(day).text() + (day < last ? end : "");
    return text;
}

TEST(DataFileTail, EqualsTheLastRowOfTheFullReadOverFileShapes) {
    const std::string heading = composite_heading();
    // A row whose untyped last column is longer than the tail reader's block and the row reader's.
    const std::string long_text(FieldReader::kBlockSize + 1000, 'x');
    struct Case {
        const char* name;
        std::string content;
        long long rows;
        bool cut_short;
    };
    const Case cases[] = {
        {"CR LF, final line end", heading + "\r\n" + rows_text(1, 5, "\r\n") + "\r\n", 5, false},
        {"no final line end", heading + "\r\n" + rows_text(1, 5, "\r\n"), 5, false},
        {"trailing empty lines", heading + "\r\n" + rows_text(1, 5, "\r\n") + "\r\n\r\n  \r\n\r\n", 5, false},
        {"LF only", heading + "\n" + rows_text(1, 4, "\n") + "\n", 4, false},
        {"CR only", heading + "\r" + rows_text(1, 4, "\r") + "\r", 4, false},
        {"CR only, trailing empty lines", heading + "\r" + rows_text(1, 4, "\r") + "\r\r\r", 4, false},
        {"one row", heading + "\r\n" + rows_text(7, 7, "\r\n") + "\r\n", 1, false},
        {"one row, no line end", heading + "\r\n" + rows_text(7, 7, "\r\n"), 1, false},
        {"heading only", heading + "\r\n", 0, false},
        {"heading only, no line end", heading, 0, false},
        {"heading only, trailing empty lines", heading + "\r\n\r\n\r\n", 0, false},
        {"blanks after the last field", heading + "\r\n" + rows_text(1, 3, "\r\n") + "   \r\n", 3, false},
        {"quoted fields with commas",
         heading + "\r\n" + rows_text(1, 2, "\r\n") + "\r\n" +
             CompositeLine(3).set("FV2", "\"a, b\"").set("FV15", "\"last, one\"").text() + "\r\n",
         3, false},
        {"row longer than one block",
         heading + "\r\n" + rows_text(1, 2, "\r\n") + "\r\n" +
             CompositeLine(3).set("FV15", long_text).text() + "\r\n",
         3, false},
        {"last row cut short",
         heading + "\r\n" + rows_text(1, 4, "\r\n") + "\r\n" + "D,20240105,01/05/2024,1.5", 4, true},
        {"only row cut short", heading + "\r\n" + "D,20240105,01/05", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempInstall dir;
        const std::string path = dir.root() + "data.csv";
        test::write_raw(path, c.content);
        const FullRead full = read_all(path);
        // A small block makes every backward search cross blocks; the default one reads the short files
        // whole.
        for (std::size_t block : {std::size_t{64}, kTailBlockSize}) {
            SCOPED_TRACE(block);
            DataFileTail tail = read_data_file_tail(path, true, block);
            EXPECT_EQ(tail.ends_inside_row, c.cut_short);
            EXPECT_EQ(tail.rows, c.rows);
            // The full read stops at the cut row, or at the empty lines read as one more row.
            ASSERT_EQ(static_cast<long long>(full.rows.size()), c.rows);
            ASSERT_EQ(tail.has_row, c.rows > 0);
            if (c.rows > 0) {
                EXPECT_TRUE(same_row(tail.row, full.rows.back()));
            }
        }
    }
}

TEST(DataFileTail, RaisesTheRowReadersErrorsForFilesItCannotRead) {
    const std::string heading = composite_heading();
    struct Case {
        const char* name;
        std::string content; // nullptr-like: empty name means no file
        int error;
    };
    const Case cases[] = {
        {"empty file", "", err::InputPastEnd},
        {"heading cut short", "Period,RowDate,RowDateText", err::InputPastEnd},
        {"last row does not convert",
         heading + "\r\n" + CompositeLine(2).set("RowDate", "soon").text() + "\r\n", err::TypeMismatch},
        {"last row of 69 fields", heading + "\r\n" + CompositeLine(2).text() + ",69\r\n", err::TypeMismatch},
        {"two rows cut short", heading + "\r\n" + CompositeLine(1).text() + "\r\nD,1\r\nD,2",
         err::InputPastEnd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempInstall dir;
        const std::string path = dir.root() + "data.csv";
        test::write_raw(path, c.content);
        try {
            read_data_file_tail(path);
            ADD_FAILURE() << "no error";
        } catch (const AppError& e) {
            EXPECT_EQ(e.number(), c.error) << e.description();
        }
    }
    test::TempInstall dir;
    try {
        read_data_file_tail(dir.root() + "missing.csv");
        ADD_FAILURE() << "no error for a missing file";
    } catch (const AppError& e) {
        EXPECT_EQ(e.number(), err::FileNotFound);
    }
}

} // namespace
} // namespace corvane
