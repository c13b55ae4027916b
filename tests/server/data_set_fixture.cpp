// Helpers of the demo data service's tests.
#include "tests/server/data_set_fixture.h"

#include "tests/support/temp_directory.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace corvane::demo::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
    m_path = corvane::test::make_temp_directory("corvane-server-test-");
}

// The whole directory tree goes with the object. The overload taking an error code is used because
// an exception must not leave a destructor, so a failed removal is ignored.
TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(m_path, ec);
}

// Binary mode keeps every CR LF as it stands in the file. A file that can't be opened gives an
// empty string, the same as an empty file.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Keys are relative to `dir`, so sets generated in different directories can be compared with a
// plain ==.
std::map<std::string, std::string> data_set_files(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir + "/corvanefiles"))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), dir).string()] = slurp(entry.path().string());
    return files;
}

std::vector<std::string> crlf_lines(const std::string& content, bool* well_ended) {
    std::vector<std::string> lines;
    bool ok = true;
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        if (end == std::string::npos) {
            ok = false;
            lines.push_back(content.substr(start));
            break;
        }
        // The test for an empty line comes first so that content[end - 1] is not read before the
        // start. "a\n" gives the line "a" but clears `ok`.
        if (end == start || content[end - 1] != '\r') ok = false;
        lines.push_back(
            content.substr(start, end - start - (end > start && content[end - 1] == '\r' ? 1 : 0)));
        start = end + 1;
    }
    if (well_ended) *well_ended = ok;
    return lines;
}

// Splits at every comma and knows no quotes. A row with n commas gives n + 1 fields, so an empty
// row gives one empty field.
std::vector<std::string> fields(const std::string& row) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = row.find(',', start);
        out.push_back(row.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

long long number(const std::string& field) {
    std::size_t used = 0;
    long long v = std::stoll(field, &used);
    if (used != field.size()) throw std::invalid_argument("not a whole number: " + field);
    return v;
}

long long hundredths(const std::string& field) {
    const std::size_t point = field.find('.');
    if (point == std::string::npos || point + 3 != field.size())
        throw std::invalid_argument("not a number with two decimals: " + field);
    // The sign is taken from the text because "-0" reads as 0: "-0.50" gives 0 * 100 - 50 = -50.
    const bool negative = !field.empty() && field[0] == '-';
    long long whole = number(field.substr(0, point));
    long long cents = number(field.substr(point + 1));
    return negative ? whole * 100 - cents : whole * 100 + cents;
}

} // namespace corvane::demo::test
