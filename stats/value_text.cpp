// The number text form of derived files.
#include "stats/value_text.h"

#include "base/number_text.h"

#include <charconv>
#include <cmath>

namespace corvane {

namespace {

// Whole numbers below 10^15 are written as plain digits by NumberText; to_chars gives the same
// digits without the formatting machinery, which matters for files of many rows.
bool append_whole(std::string& out, double value) {
    if (!(std::fabs(value) < 1e15) || value != std::trunc(value)) return false;
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(value));
    out.append(buffer, result.ptr);
    return true;
}

// Other finite values: the 15 significant digits of printf's "%.15G", which to_chars gives without
// printf's cost, with the exponent letter in upper case and no 0 before the point.
bool append_fraction(std::string& out, double value) {
    if (!std::isfinite(value)) return false;
    char buffer[40];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    if (result.ec != std::errc()) return false;
    const char* first = buffer;
    if (*first == '-') {
        out += '-';
        ++first;
    }
    if (first[0] == '0' && first[1] == '.') ++first;
    for (const char* c = first; c != result.ptr; ++c)
        out += *c == 'e' ? 'E' : *c;
    return true;
}

bool append_digits(std::string& out, double value) {
    return append_whole(out, value) || append_fraction(out, value);
}

} // namespace

std::string trimmed_number_text(double value) {
    std::string text;
    if (value != 0 && append_digits(text, value)) return text;
    return trim(NumberText(value));
}

void append_number_text(std::string& out, double value) {
    const std::size_t mark = out.size();
    if (value > 0) out += ' ';
    if (value != 0 && append_digits(out, value)) return;
    out.resize(mark);
    out += NumberText(value);
}

} // namespace corvane
