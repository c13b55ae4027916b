// The composite statistics row: column table, field conversion, the streaming row reader and the
// lookup of a column by name.
#include "records/composite_row.h"

#include "base/app_error.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <unordered_map>

namespace corvane {

namespace {

// Turns the text fields of a composite data file into typed column values and finds columns by
// number or by name. One table in file order drives it all: an entry's index plus one is its
// column number, its type picks the conversion branch, and its name feeds a map built on the first
// lookup. The reader takes 68 fields per row and passes each to convert_field, which stores a
// value or throws an error. Only the file position carries over between rows, so a read from the
// front must skip the heading first.
struct ColumnInfo {
    const char* name;
    ColumnType type;
};

using T = ColumnType;
// Columns 1 to 68 in file order.
constexpr ColumnInfo kColumns[kCompositeColumns] = {
    {"Period", T::Text},
    {"RowDate", T::Integer},
    {"", T::Text},
    {"OpenPx", T::Real},
    {"HighPx", T::Real},
    {"LowPx", T::Real},
    {"ClosePx", T::Real},
    {"UpperTrendChannel", T::Real},
    {"Pivot", T::Real},
    {"LowerTrendChannel", T::Real},
    {"UpTrends", T::Integer},
    {"NewUpTrends", T::Integer},
    {"DownTrends", T::Integer},
    {"NewDownTrends", T::Integer},
    {"TotalVolume", T::Real},
    {"Advances", T::Integer},
    {"Declines", T::Integer},
    {"UpVolume", T::Real},
    {"DownVolume", T::Real},
    {"NewHighs", T::Integer},
    {"NewLows", T::Integer},
    {"Traded", T::Integer},
    {"Unchanged", T::Integer},
    {"PercentAbove200ma", T::Real},
    {"PercentAbove30ma", T::Real},
    {"PercentAbove18ma", T::Real},
    {"PercentAbove9ma", T::Real},
    {"PercentAbove4ma", T::Real},
    {"Above200ma", T::Integer},
    {"Below200ma", T::Integer},
    {"Equal200ma", T::Integer},
    {"Above30ma", T::Integer},
    {"Below30ma", T::Integer},
    {"Equal30ma", T::Integer},
    {"Above18ma", T::Integer},
    {"Below18ma", T::Integer},
    {"Equal18ma", T::Integer},
    {"Above9ma", T::Integer},
    {"Below9ma", T::Integer},
    {"Equal9ma", T::Integer},
    {"Above4ma", T::Integer},
    {"Below4ma", T::Integer},
    {"Equal4ma", T::Integer},
    {"QNewHighs", T::Integer},
    {"QNewLows", T::Integer},
    {"NewHighs1stDay", T::Integer},
    {"NewLows1stDay", T::Integer},
    {"QNewHighs1stDay", T::Integer},
    {"QNewLows1stDay", T::Integer},
    {"EqWtOpen", T::Real},
    {"EqWtHigh", T::Real},
    {"EqWtLow", T::Real},
    {"EqWtClose", T::Real},
    {"TradeVolume", T::Real},
    {"FV2", T::Untyped},
    {"FV3", T::Untyped},
    {"FV4", T::Untyped},
    {"FV5", T::Untyped},
    {"FV6", T::Untyped},
    {"FV7", T::Untyped},
    {"FV8", T::Untyped},
    {"FV9", T::Untyped},
    {"FV10", T::Untyped},
    {"FV11", T::Untyped},
    {"FV12", T::Untyped},
    {"FV13", T::Untyped},
    {"FV14", T::Untyped},
    {"FV15", T::Untyped},
};

// The map is built once, on the first call. Its keys are views of the string literals in kColumns,
// which live as long as the program, so they cannot dangle.
const std::unordered_map<std::string_view, int>& columns_by_name() {
    static const std::unordered_map<std::string_view, int> table = [] {
        std::unordered_map<std::string_view, int> map;
        // A column with an empty name gets no entry and can be reached by number only.
        for (int column = 1; column <= kCompositeColumns; ++column)
            if (*kColumns[column - 1].name) map.emplace(kColumns[column - 1].name, column);
        return map;
    }();
    return table;
}

// OutOfRange means too large for a double. It is kept apart from NotNumber because typed columns
// raise a different error for each, while untyped columns keep both as text.
enum class Parsed { Number, NotNumber, OutOfRange };

// A number in the data files' form: an optional sign, digits with "." as the decimal point and an
// optional exponent, nothing else.
Parsed parse_number(const std::string& field, double& value) {
    const char* first = field.data();
    const char* last = first + field.size();
    // from_chars does not accept a leading plus sign, so it is stepped over here. A field of just
    // "+" then has nothing left and is no number.
    if (first != last && *first == '+') ++first;
    if (first == last) return Parsed::NotNumber;
    // from_chars would also accept words such as "inf" and "nan". Requiring a digit or a point
    // after an optional minus keeps them out; a lone "-" fails the same test.
    const char lead = *first == '-' && first + 1 != last ? first[1] : *first;
    if (!(lead == '.' || (lead >= '0' && lead <= '9'))) return Parsed::NotNumber;
    auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
    // Tested before the range error, so "1e999x" is no number rather than an overflow. Trailing
    // characters, even a space, reject the field.
    if (end != last) return Parsed::NotNumber;
    if (ec == std::errc::result_out_of_range) {
        // A value too small for a double reads as 0 (or as the nearest value there is); one too
        // large does not fit.
        value = std::strtod(std::string(first, last).c_str(), nullptr);
        // from_chars gives the same error for both extremes and leaves the value unset. strtod
        // separates them: 1e999 becomes infinity and is out of range, 1e-999 becomes 0 and is
        // accepted.
        return std::isinf(value) ? Parsed::OutOfRange : Parsed::Number;
    }
    if (ec != std::errc()) return Parsed::NotNumber;
    return Parsed::Number;
}

[[noreturn]] void type_mismatch(int column, const std::string& field, const std::string& path) {
    throw AppError(err::TypeMismatch,
                   "Type mismatch: \"" + field + "\" in column " + std::to_string(column) + " of " + path);
}

} // namespace

// An empty value needs no case of its own, because its number is 0.
double ColumnValue::as_real() const {
    if (kind == Kind::Text)
        throw AppError(err::TypeMismatch, "Type mismatch: \"" + text + "\" is not a number");
    return number;
}

// The number must be 1 to 68: it is used unchecked as an index, so the 0 that column_number
// returns for an unknown name must not be passed on.
ColumnType column_type(int number) {
    return kColumns[number - 1].type;
}

std::string_view column_name(int number) {
    return kColumns[number - 1].name;
}

// Numbering starts at 1, which leaves 0 free to mean "not found".
int column_number(std::string_view name) {
    const auto& table = columns_by_name();
    auto it = table.find(name);
    return it == table.end() ? 0 : it->second;
}

ColumnValue column_value(const CompositeStatsRow& row, std::string_view name) {
    int number = column_number(name);
    // Without this test an unknown name would index the row at -1.
    if (number == 0) return ColumnValue{};
    return row.column(number);
}

// Each successful path sets kind, number and text together, so a row object can be reused without
// traces of its previous contents. The errors are thrown before anything is stored, which leaves
// the value as it was.
void convert_field(int column, std::string&& field, ColumnValue& value, const std::string& path) {
    const ColumnType type = kColumns[column - 1].type;
    if (type == ColumnType::Text) {
        value.kind = ColumnValue::Kind::Text;
        value.number = 0;
        value.text = std::move(field);
        return;
    }
    // An empty field is no error in a numeric column: it reads as 0 with the column's own kind.
    // Only an untyped column records it as Empty.
    if (field.empty()) {
        value.kind = type == ColumnType::Integer ? ColumnValue::Kind::Integer
                     : type == ColumnType::Real  ? ColumnValue::Kind::Real
                                                 : ColumnValue::Kind::Empty;
        value.number = 0;
        value.text.clear();
        return;
    }
    double number = 0;
    Parsed parsed = parse_number(field, number);
    // An untyped column never raises an error: "12.5" becomes a real, while "abc" and the
    // oversized "1e999" stay text.
    if (type == ColumnType::Untyped) {
        if (parsed == Parsed::Number) {
            value.kind = ColumnValue::Kind::Real;
            value.number = number;
            value.text.clear();
        } else {
            value.kind = ColumnValue::Kind::Text;
            value.number = 0;
            value.text = std::move(field);
        }
        return;
    }
    if (parsed == Parsed::NotNumber) type_mismatch(column, field, path);
    if (parsed == Parsed::OutOfRange)
        throw AppError(err::Overflow,
                       "Overflow: \"" + field + "\" in column " + std::to_string(column) + " of " + path);
    if (type == ColumnType::Integer) {
        // A fraction is rounded to the nearest whole number, halves to the even one.
        number = std::nearbyint(number);
        // The range is tested after rounding: 2147483647.4 becomes 2147483647 and fits,
        // 2147483647.5 becomes 2147483648 and overflows.
        if (number < std::numeric_limits<std::int32_t>::min() ||
            number > std::numeric_limits<std::int32_t>::max())
            throw AppError(err::Overflow, "Overflow: \"" + field + "\" in column " + std::to_string(column) +
                                              " of " + path + " does not fit a 32-bit integer");
        value.kind = ColumnValue::Kind::Integer;
    } else {
        value.kind = ColumnValue::Kind::Real;
    }
    value.number = number;
    value.text.clear();
}

void CompositeRowReader::skip_heading() {
    for (int field = 0; field < kCompositeColumns; ++field)
        m_file.read_field();
}

// Values are replaced in place, one by one. If column 5 fails, columns 1 to 4 hold the new row and
// the rest still hold the old one.
void CompositeRowReader::read_row(CompositeStatsRow& row) {
    for (int column = 1; column <= kCompositeColumns; ++column)
        convert_field(column, m_file.read_field(), row.columns[static_cast<std::size_t>(column - 1)],
                      m_file.path());
}

} // namespace corvane
