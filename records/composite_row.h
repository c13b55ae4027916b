// The composite statistics row: the 68 typed columns of one row of a data file, the streaming reader
// that fills it field by field, and the lookup of a column by its name.
#pragma once

#include "files/text_files.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvane {

// A column's value as read: empty (an unknown name, or an empty untyped field), text, or a number.
// Integers and reals both hold their value in `number`; a 32-bit integer is exact in a double.
struct ColumnValue {
    enum class Kind { Empty, Text, Integer, Real };
    Kind kind = Kind::Empty;
    double number = 0;
    std::string text;

    bool is_text() const { return kind == Kind::Text; }
    // The value where a number is needed: 0 for an empty value; a text raises the type mismatch error.
    double as_real() const;
};

enum class ColumnType { Text, Integer, Real, Untyped };

constexpr int kCompositeColumns = 68;

// The statistics of single statistic files, in the program's fixed order.
inline constexpr const char* kStatisticNames[] = {
#define STATISTIC(Name) #Name,
#include "records/statistics.def"
#undef STATISTIC
};

// The row's columns, numbered 1 to 68 as in the data file.
struct CompositeStatsRow {
    std::array<ColumnValue, kCompositeColumns> columns;
    const ColumnValue& column(int number) const { return columns[static_cast<std::size_t>(number - 1)]; }
    const std::string& Period() const { return column(1).text; }
    std::int32_t RowDate() const { return static_cast<std::int32_t>(column(2).number); }
    const std::string& RowDateText() const { return column(3).text; }
};

// The type of a column (1 to 68).
ColumnType column_type(int number);
// The column's name; empty for column 3, which has none.
std::string_view column_name(int number);
// The column of the name, matched exactly; 0 when no column has that name.
int column_number(std::string_view name);
// The named column's value in the row; an empty value for a name that matches no column.
ColumnValue column_value(const CompositeStatsRow& row, std::string_view name);

// Reads a data file front to back: the heading, then one row of 68 fields at a time. A line end is
// one more field separator, so a row with another number of fields shifts every later row. Errors:
// a missing file (53, 75 or 76), the end inside the heading or a row (62), a field that does not
// convert to its column's type (13), an integer outside the 32-bit range (6).
class CompositeRowReader {
  public:
    explicit CompositeRowReader(const std::string& path, std::size_t block_size = FieldReader::kBlockSize)
        : m_file(path, block_size) {}
    // Reads the 68 fields of the heading without looking at them.
    void skip_heading();
    bool at_end() { return m_file.at_end(); }
    // Reads the next 68 fields into the row, each converted to its column's type. The row holds
    // whatever was read before an error.
    void read_row(CompositeStatsRow& row);
    void close() { m_file.close(); }
    // The file position of the next field, and a new start there (a tail read starts at a row's line).
    std::uint64_t offset() const { return m_file.offset(); }
    void seek(std::uint64_t offset) { m_file.seek(offset); }

  private:
    FieldReader m_file;
};

// Converts one field to the column's type, as the reader does.
void convert_field(int column, std::string&& field, ColumnValue& value, const std::string& path);

} // namespace corvane
