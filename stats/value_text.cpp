// The number text form of derived files.
#include "stats/value_text.h"

#include "app/number_text.h"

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

} // namespace

std::string trimmed_number_text(double value) {
    std::string text;
    if (append_whole(text, value)) return text;
    return trim(NumberText(value));
}

void append_number_text(std::string& out, double value) {
    if (!(value < 0)) {
        std::size_t mark = out.size();
        out += ' ';
        if (append_whole(out, value)) return;
        out.resize(mark);
    } else if (append_whole(out, value)) {
        return;
    }
    out += NumberText(value);
}

} // namespace corvane
