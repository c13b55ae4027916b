// Reading the ten-column price files of the conversion batches.
#include "tools/pxfiles/price_file.h"

#include "tools/pxfiles/code_page.h"

#include "platform/files.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>

namespace corvane::pxfiles {

namespace {

// Turns the text of a price file into one PriceFile, stopping at the first fault with a
// ConversionError. read_price_file loads the content and hands it to parse_price_file, which walks
// it line by line: heading first, then split_fields cuts each price line and parse_date and
// parse_value convert the columns. The fields are views into the loaded content, so that string
// must outlive the parse, while the result holds its own strings and records. The first price line
// fixes the symbol, name and period, and later lines are checked against its symbol and period and
// against the date before them.
constexpr std::size_t kFieldsPerLine = 10;

// Strips only spaces and tabs, and returns a view into the same text, so nothing is copied.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

struct Field {
    // Keeps quotes and blanks, because parse_price_file uses its position to rejoin a name split
    // at commas.
    std::string_view raw;   // the text between the commas
    std::string_view value; // without surrounding blanks and quotes
};

[[noreturn]] void fail(std::size_t line, const std::string& what) {
    throw ConversionError("line " + std::to_string(line) + ": " + what);
}

// Fields end at commas outside double quotes; a quoted field is taken without its quotes, and only
// blanks may stand between its closing quote and the next comma.
std::vector<Field> split_fields(std::string_view line, std::size_t number) {
    std::vector<Field> fields;
    std::size_t at = 0;
    for (;;) {
        const std::size_t start = at;
        std::size_t scan = at;
        while (scan < line.size() && (line[scan] == ' ' || line[scan] == '\t'))
            ++scan;
        std::string_view value;
        // A quote opens a quoted field only as the first non-blank character; further on it is
        // ordinary text. A doubled quote is no escape: the second one counts as text after the
        // closing quote and fails.
        if (scan < line.size() && line[scan] == '"') {
            const std::size_t close = line.find('"', scan + 1);
            if (close == std::string_view::npos) fail(number, "unclosed quotation mark");
            value = line.substr(scan + 1, close - scan - 1);
            at = close + 1;
            while (at < line.size() && line[at] != ',') {
                if (line[at] != ' ' && line[at] != '\t') fail(number, "text after a closing quotation mark");
                ++at;
            }
        } else {
            at = line.find(',', scan);
            if (at == std::string_view::npos) at = line.size();
            value = trim(line.substr(start, at - start));
        }
        fields.push_back({line.substr(start, at - start), value});
        // Tested before the comma is skipped, so a line ending in a comma still yields a last
        // empty field: "a," gives two fields.
        if (at >= line.size()) break;
        ++at; // past the comma
    }
    return fields;
}

std::int32_t parse_date(std::string_view text, std::size_t line) {
    std::int32_t date = 0;
    if (text.size() != 8) fail(line, "date \"" + std::string(text) + "\" is not YYYYMMDD");
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), date);
    // from_chars stops at the first character it cannot use, so the end check rejects "2024011x",
    // which would otherwise pass as a shorter number.
    if (ec != std::errc() || end != text.data() + text.size() || !is_valid_date(date))
        fail(line, "date \"" + std::string(text) + "\" is not a valid date from 1900 to 2999");
    return date;
}

// A number as the program writes it (" 2990.5", "-.5", " 1E+15"); an empty field reads as 0.
float parse_value(std::string_view text, std::size_t line, const char* column) {
    if (text.empty()) return 0.0f;
    // from_chars accepts a leading minus but not a plus, so the plus is dropped first.
    std::string_view digits = text.front() == '+' ? text.substr(1) : text;
    double value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The range is checked while the value is still a double, since casting one beyond float's
    // range is undefined behaviour.
    if (ec == std::errc::result_out_of_range || (ec == std::errc() && std::fabs(value) > FLT_MAX))
        fail(line, std::string(column) + " " + std::string(text) + " is too large for MBF");
    if (ec != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value))
        fail(line, std::string(column) + " \"" + std::string(text) + "\" is not a number");
    const float single = static_cast<float>(value);
    // MBF ends below float's own limit: 2E+38 passes the FLT_MAX test but exceeds 2^127, about
    // 1.7E+38, and is refused here.
    if (!to_mbf(single)) fail(line, std::string(column) + " " + std::string(text) + " is too large for MBF");
    return single;
}

} // namespace

PriceFile parse_price_file(std::string_view content) {
    PriceFile file;
    std::size_t number = 0, at = 0;
    bool heading = false;
    while (at < content.size()) {
        std::size_t end = content.find('\n', at);
        if (end == std::string_view::npos) end = content.size();
        std::string_view line = content.substr(at, end - at);
        at = end + 1;
        // Counts blank lines and the heading too, so that messages give the line's position in the
        // file.
        ++number;
        // Lines may end in CR LF; trim leaves a CR in place, so it has to go here.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!heading) {
            if (trim(line) != kPriceFileHeading)
                fail(number, "the heading " + std::string(kPriceFileHeading) + " is missing");
            heading = true;
            continue;
        }
        if (trim(line).empty()) continue;

        const std::vector<Field> fields = split_fields(line, number);
        if (fields.size() < kFieldsPerLine)
            fail(number, std::to_string(fields.size()) + " fields instead of 10");
        // A name holding commas without quotes spreads over several fields: the name is all of them.
        const std::size_t extra = fields.size() - kFieldsPerLine;
        std::string_view name = fields[1].value;
        if (extra > 0) {
            const char* first = fields[1].raw.data();
            const Field& last = fields[1 + extra];
            // All raw views point into the same line, so the span from the first to the last takes
            // in the commas between them.
            name = trim(
                std::string_view(first, static_cast<std::size_t>(last.raw.data() + last.raw.size() - first)));
        }
        const Field* f = fields.data() + extra; // fields 3 to 10 at f[2] to f[9]

        // Names and symbols go into the index files in the readers' code page, a byte a character.
        const std::string symbol = to_windows_1252(fields[0].value);
        const std::string_view period = f[2].value;
        if (symbol.empty()) fail(number, "the ticker is empty");
        if (symbol.size() > kSymbolLength)
            fail(number, "ticker " + std::string(symbol) + " is longer than 14 characters");
        if (period != "D" && period != "W" && period != "M")
            fail(number, "period \"" + std::string(period) + "\" is not D, W or M");
        // An empty record list marks the first price line, as each accepted line adds a record.
        // The name is taken only here; later names are not compared.
        if (file.records.empty()) {
            file.symbol = symbol;
            file.name = to_windows_1252(name);
            file.period = period.front();
        } else if (symbol != file.symbol || period.front() != file.period) {
            fail(number, "ticker or period differs from the first line's");
        }

        PriceRecord r;
        r.date = parse_date(f[3].value, number);
        // YYYYMMDD integers sort in calendar order, so a plain comparison is enough.
        if (!file.records.empty() && r.date <= file.records.back().date)
            fail(number, "date " + std::to_string(r.date) +
                             (r.date == file.records.back().date ? " is repeated" : " is out of order"));
        r.open = parse_value(f[4].value, number, "open");
        r.high = parse_value(f[5].value, number, "high");
        r.low = parse_value(f[6].value, number, "low");
        r.close = parse_value(f[7].value, number, "close");
        r.volume = parse_value(f[8].value, number, "volume");
        r.open_interest = parse_value(f[9].value, number, "open interest");
        // Checked before the append, so exactly 65,500 records are accepted and the next price
        // line fails.
        if (file.records.size() == kMaxDataRecords)
            fail(number, "more than " + std::to_string(kMaxDataRecords) + " price lines");
        file.records.push_back(r);
    }
    // Reached without a heading only when the content has no bytes, since any other first line
    // either matches or fails above.
    if (!heading) throw ConversionError("the file is empty");
    if (file.records.empty()) throw ConversionError("the file holds no price lines");
    return file;
}

PriceFile read_price_file(const std::string& path) {
    files::ReadFile file;
    files::Error error;
    if (!file.open(path, error)) throw ConversionError(path + ": cannot open: " + error.reason);
    std::string content;
    if (!file.read_to_end(content, error)) throw ConversionError(path + ": cannot read: " + error.reason);
    file.close();
    try {
        return parse_price_file(content);
    } catch (const ConversionError& e) {
        throw ConversionError(path + ": " + e.what());
    }
}

} // namespace corvane::pxfiles
