// The composite row reader and the lookup of columns by name: heading, shifted rows, column types,
// quoted fields, empty numeric fields, and each error the reader raises.
#include "base/app_error.h"
#include "records/composite_row.h"
#include "tests/support/composite_data.h"

#include <gtest/gtest.h>

#include <cmath>

namespace corvane {
namespace {

using test::composite_heading;
using test::CompositeLine;

// The heading must be skipped before the first at_end check, or its names would be read as a row.
// An error from the reader passes straight to the caller and the rows read so far are lost, so the
// test that counts rows before an error runs its own loop.
std::vector<CompositeStatsRow> read_all(const std::string& path) {
    CompositeRowReader reader(path);
    reader.skip_heading();
    std::vector<CompositeStatsRow> rows;
    while (!reader.at_end()) {
        rows.emplace_back();
        reader.read_row(rows.back());
    }
    return rows;
}

// The base is constructed before the member, so root() can be used to set path. No file exists
// until write is called, and the missing file case below relies on that.
struct RowFile : test::TempInstall {
    std::string path = root() + "data.csv";
    void write(const std::string& content) { test::write_raw(path, content); }
};

TEST(CompositeRowReader, HeadingOnlyYieldsNoRows) {
    // With the heading alone, at_end must already hold after skip_heading, whether the line ends
    // in CR LF, in LF or not at all. A failure prints the length of the line end (2, 1 or 0), as
    // the characters themselves would not show.
    for (const char* ending : {"\r\n", "\n", ""}) {
        RowFile file;
        file.write(composite_heading() + ending);
        EXPECT_TRUE(read_all(file.path).empty()) << "line end " << std::string(ending).size();
    }
}

TEST(CompositeRowReader, ReadsEveryColumnWithItsType) {
    RowFile file;
    // Two untyped columns are replaced, one by text and one by nothing, to show that their kind
    // follows the field. The second row differs in period and day, so a value kept over from the
    // first would show.
    file.write(composite_heading() + "\r\n" + CompositeLine(2).set("FV3", "abc").set("FV4", "").text() +
               "\r\n" + CompositeLine(3, "Q").text() + "\r\n");
    std::vector<CompositeStatsRow> rows = read_all(file.path);
    ASSERT_EQ(rows.size(), 2u);
    const CompositeStatsRow& row = rows[0];
    EXPECT_EQ(row.Period(), "D");
    EXPECT_EQ(row.RowDate(), 20240102);
    EXPECT_EQ(row.RowDateText(), "01/02/2024");
    // Columns 1 to 3 are checked above through their own accessors; the loop takes the rest, whose
    // values CompositeLine derives from the day and the column.
    for (int column = 4; column <= kCompositeColumns; ++column) {
        const ColumnValue& v = row.column(column);
        std::string name(column_name(column));
        if (name == "FV3") {
            EXPECT_EQ(v.kind, ColumnValue::Kind::Text);
            EXPECT_EQ(v.text, "abc");
        } else if (name == "FV4") {
            EXPECT_EQ(v.kind, ColumnValue::Kind::Empty);
        } else {
            // An untyped column that holds a number reads as Real, even when the number is whole.
            // For day 2, column 4 is typed Real and holds 2004.5, column 16 is an Integer with
            // 2016, and column 68 is untyped: kind Real, value 2068 without the half.
            const bool real = column_type(column) != ColumnType::Integer;
            EXPECT_EQ(v.kind, real ? ColumnValue::Kind::Real : ColumnValue::Kind::Integer) << name;
            EXPECT_DOUBLE_EQ(v.number, 2000 + column + (column_type(column) == ColumnType::Real ? 0.5 : 0))
                << name;
        }
    }
    EXPECT_EQ(rows[1].Period(), "Q");
    EXPECT_EQ(rows[1].RowDate(), 20240103);
}

TEST(CompositeRowReader, FieldsFollowTheFieldRules) {
    struct Case {
        const char* name;
        int column;
        std::string field;
        ColumnValue::Kind kind;
        double number;
        std::string text;
    };
    using K = ColumnValue::Kind;
    // An empty field takes the kind of its column: 0 in a numeric one, empty text in a text one,
    // and Empty only where the column has no type. A real too small for a double becomes 0, while
    // one too large is an error, tested further down.
    const Case cases[] = {
        {"empty integer", 11, "", K::Integer, 0, ""},
        {"empty real", 4, "", K::Real, 0, ""},
        {"empty text", 1, "", K::Text, 0, ""},
        {"blanks around", 11, "  42  ", K::Integer, 42, ""},
        {"negative integer", 11, "-17", K::Integer, -17, ""},
        {"plus sign", 11, "+17", K::Integer, 17, ""},
        {"fraction in an integer column rounds to even", 11, "2.5", K::Integer, 2, ""},
        {"real without leading zero", 4, ".25", K::Real, .25, ""},
        {"real with exponent", 15, "1.5E+3", K::Real, 1500, ""},
        {"real below a double's range", 15, "1E-400", K::Real, 0, ""},
        {"quoted real", 4, "\"12.5\"", K::Real, 12.5, ""},
        {"quoted text with comma", 1, "\"D,x\"", K::Text, 0, "D,x"},
        {"untyped number", 55, "7.25", K::Real, 7.25, ""},
        {"untyped text", 55, "n/a", K::Text, 0, "n/a"},
        {"untyped empty", 55, "", K::Empty, 0, ""},
        {"largest integer", 16, "2147483647", K::Integer, 2147483647, ""},
        {"smallest integer", 16, "-2147483648", K::Integer, -2147483648.0, ""},
    };
    for (const Case& c : cases) {
        RowFile file;
        // Each case replaces one field of an otherwise valid row, so a wrong result can come only
        // from that field.
        file.write(composite_heading() + "\r\n" + CompositeLine(5).set(c.column, c.field).text() + "\r\n");
        std::vector<CompositeStatsRow> rows = read_all(file.path);
        ASSERT_EQ(rows.size(), 1u) << c.name;
        const ColumnValue& v = rows[0].column(c.column);
        EXPECT_EQ(v.kind, c.kind) << c.name;
        EXPECT_DOUBLE_EQ(v.number, c.number) << c.name;
        // Numbers leave the text empty and texts leave the number at 0, so both are compared for
        // every kind.
        EXPECT_EQ(v.text, c.text) << c.name;
        // The fields after it are in their places.
        EXPECT_DOUBLE_EQ(rows[0].column(68).number, 5068) << c.name;
    }
}

// The reader counts fields, not lines: a row takes 68 fields wherever the line ends fall. One
// missing field therefore moves every later row, and no error is raised.
TEST(CompositeRowReader, RowWith67FieldsShiftsTheNextOne) {
    CompositeLine short_row(1);
    std::string text = short_row.text();
    text.erase(text.rfind(',')); // 67 fields
    // Later rows hold a date number in column 3 too, so that each of their fields still converts
    // one column to the left.
    RowFile file;
    // The lone X on the last line supplies the 68th field of the third row. Without it that row
    // would run into the end of the file and raise InputPastEnd.
    file.write(composite_heading() + "\r\n" + text + "\r\n" + CompositeLine(2).set(3, "20240102").text() +
               "\r\n" + CompositeLine(3).set(3, "20240103").text() + "\r\nX\r\n");
    std::vector<CompositeStatsRow> rows = read_all(file.path);
    ASSERT_EQ(rows.size(), 3u);
    // Column 68 of the short row is the first field of the next line, which is then one field late.
    EXPECT_EQ(rows[0].column(68).text, "D");
    // The short row's own fields stay in their columns; only its last one is borrowed.
    EXPECT_DOUBLE_EQ(rows[0].column(67).number, 1067);
    EXPECT_EQ(rows[1].Period(), "20240102");
    EXPECT_EQ(rows[1].RowDate(), 20240102);
    // Column 3 now gets the field meant for column 4, 2004.5 for day 2, kept as text because this
    // column is not converted.
    EXPECT_EQ(rows[1].RowDateText(), "2004.5");
    EXPECT_EQ(rows[1].column(68).text, "D");
    EXPECT_EQ(rows[2].Period(), "20240103");
    EXPECT_EQ(rows[2].column(68).text, "X");
}

TEST(CompositeRowReader, ErrorsCarryTheirNumbers) {
    struct Case {
        const char* name;
        std::string content; // empty: no file at all
        int number;
        int rows_before; // rows read whole before the error
    };
    const std::string heading = composite_heading() + "\r\n";
    std::string cut_row = CompositeLine(2).text();
    // Column 10 of day 2 begins with 2010, so the cut leaves nine whole fields. The line end added
    // in the table does not complete the row.
    cut_row.resize(cut_row.find(",2010"));
    // The 32-bit cases lie one beyond the limits that the field rules test accepts, so together
    // they fix both ends of the range.
    const Case cases[] = {
        {"missing file", "", err::FileNotFound, 0},
        {"end inside the heading", "a,b,c\r\n", err::InputPastEnd, 0},
        {"end inside a row", heading + CompositeLine(1).text() + "\r\n" + cut_row + "\r\n", err::InputPastEnd,
         1},
        {"text in an integer column", heading + CompositeLine(1).set("Advances", "many").text() + "\r\n",
         err::TypeMismatch, 0},
        {"text in a real column", heading + CompositeLine(1).set("ClosePx", "1.2.3").text() + "\r\n",
         err::TypeMismatch, 0},
        {"date that is text", heading + CompositeLine(1).set(2, "2024-01-01").text() + "\r\n",
         err::TypeMismatch, 0},
        {"infinity is not a number", heading + CompositeLine(1).set("OpenPx", "inf").text() + "\r\n",
         err::TypeMismatch, 0},
        {"integer above 32 bits", heading + CompositeLine(1).set("Declines", "2147483648").text() + "\r\n",
         err::Overflow, 0},
        {"integer below 32 bits", heading + CompositeLine(1).set("Declines", "-2147483649").text() + "\r\n",
         err::Overflow, 0},
        {"real beyond a double", heading + CompositeLine(1).set("HighPx", "1E400").text() + "\r\n",
         err::Overflow, 0},
    };
    for (const Case& c : cases) {
        RowFile file;
        if (!c.content.empty()) file.write(c.content);
        // Declared outside the try so that the count survives the error. It rises only after
        // read_row returns, so the failing row is not counted.
        int rows = 0;
        try {
            CompositeRowReader reader(file.path);
            reader.skip_heading();
            CompositeStatsRow row;
            while (!reader.at_end()) {
                reader.read_row(row);
                ++rows;
            }
            // Reached only when the whole file was read without an error; a different AppError is
            // caught below and fails on its number instead.
            ADD_FAILURE() << c.name << ": no error";
        } catch (const AppError& e) {
            EXPECT_EQ(e.number(), c.number) << c.name << ": " << e.description();
        }
        EXPECT_EQ(rows, c.rows_before) << c.name;
    }
}

TEST(GetColumnValue, TakesColumnsByTheirExactName) {
    test::FormFixture fx;
    Form1& f = *fx.form;
    RowFile file;
    file.write(composite_heading() + "\r\n" +
               CompositeLine(9, "Q").set("FV2", "text here").set("FV3", "3.5").text() + "\r\n");
    CompositeRowReader reader(file.path);
    reader.skip_heading();
    // The lookup works on the form's current row, so the row is read straight into it before any
    // name is asked for.
    reader.read_row(f.CompositeRow);
    struct Case {
        std::string name;
        ColumnValue::Kind kind;
        double number;
        std::string text;
    };
    using K = ColumnValue::Kind;
    // Letter case and blanks count, and a name that matches nothing gives an Empty value, not an
    // error. RowDateText also gives Empty, although the row has an accessor for that text.
    const Case cases[] = {
        {"Period", K::Text, 0, "Q"},
        {"RowDate", K::Integer, 20240109, ""},
        {"OpenPx", K::Real, 9004.5, ""},
        {"Advances", K::Integer, 9016, ""},
        {"TradeVolume", K::Real, 9054.5, ""},
        {"FV2", K::Text, 0, "text here"},
        {"FV3", K::Real, 3.5, ""},
        {"FV15", K::Real, 9068, ""},
        {"FV1", K::Empty, 0, ""},
        {"", K::Empty, 0, ""},
        {"RowDateText", K::Empty, 0, ""},
        {"advances", K::Empty, 0, ""},
        {" Advances", K::Empty, 0, ""},
        {"Advances ", K::Empty, 0, ""},
        {"Select One", K::Empty, 0, ""},
    };
    for (const Case& c : cases) {
        ColumnValue v = f.GetColumnValue(c.name);
        EXPECT_EQ(v.kind, c.kind) << "'" << c.name << "'";
        EXPECT_DOUBLE_EQ(v.number, c.number) << "'" << c.name << "'";
        EXPECT_EQ(v.text, c.text) << "'" << c.name << "'";
        // Text refuses to act as a number, whereas Empty converts to 0, so a caller that must tell
        // a missing column from a real zero has to look at the kind.
        if (v.kind == K::Text) {
            EXPECT_THROW(v.as_real(), AppError) << c.name;
        } else {
            EXPECT_DOUBLE_EQ(v.as_real(), c.number) << c.name;
        }
    }
}

} // namespace
} // namespace corvane
