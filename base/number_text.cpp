// The program's text form of numbers and shared text helpers.
#include "base/number_text.h"

#include "base/app_error.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace corvane {

// Turns numbers into text and back and holds small text helpers that keep no state between calls.
// with_controls_escaped walks its input once, asking utf8_sequence_length how far a non-ASCII
// character reaches and handing control bytes to append_escaped. leading_number collects the
// characters that form a number before strtod converts them, and to_int16 raises AppError for a
// value out of range.
std::string NumberText(double value) {
    // Negative zero compares equal to 0, so it gives " 0" and not "-0"; NaN takes the same form.
    if (value == 0 || std::isnan(value)) return " 0";
    char buffer[64];
    // Fifteen significant digits round away binary noise: 0.1 + 0.2 is printed as "0.3" here and
    // returned as " .3".
    std::snprintf(buffer, sizeof buffer, "%.15G", value);
    std::string text = buffer;
    // printf writes "0.5" and "-0.5"; the program's form drops the zero before the point.
    if (text.rfind("0.", 0) == 0) text.erase(0, 1);
    else if (text.rfind("-0.", 0) == 0) text.erase(1, 1);
    // printf pads the exponent to two digits ("1E+15"), as the program's form does.
    if (text[0] == '-') return text;
    return std::string(1, ' ') + text;
}

std::string_view trimmed(std::string_view text) {
    std::size_t first = 0, last = text.size();
    while (first < last && (text[first] == ' ' || text[first] == '\t')) ++first;
    while (last > first && (text[last - 1] == ' ' || text[last - 1] == '\t')) --last;
    // Text of blanks alone gives an empty view. The view points into the caller's characters,
    // which must outlive it.
    return text.substr(first, last - first);
}

std::string trim(std::string_view text) { return std::string(trimmed(text)); }

namespace {

// The length of the well-formed UTF-8 sequence that starts at text[i], 0 when none does.
std::size_t utf8_sequence_length(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                         : lead >= 0xE0 && lead <= 0xEF ? 3
                         : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                        : 0;
    // Checked before the loop reads further bytes, so a sequence cut off by the end of the text,
    // such as E2 82, gives 0.
    if (length == 0 || i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k)
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
    return length;
}

void append_escaped(std::string& out, unsigned char c) {
    static const char* hex = "0123456789abcdef";
    out += "\\x";
    out += hex[c >> 4];
    out += hex[c & 15];
}

} // namespace

std::string with_controls_escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f) {
            append_escaped(out, c);
            ++i;
            continue;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        std::size_t length = utf8_sequence_length(text, i);
        if (length == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            // U+0080 to U+009F, the C1 controls.
            append_escaped(out, c);
            append_escaped(out, static_cast<unsigned char>(text[i + 1]));
        } else if (length > 0) {
            out.append(text.substr(i, length));
        } else if (c <= 0x9F) {
            // A lone C1 byte, which an 8-bit terminal takes as a control.
            append_escaped(out, c);
        } else {
            // A stray byte from 0xA0 up, such as a lone 0xE9, passes unchanged, and the loop moves
            // on by one byte.
            out += static_cast<char>(c);
        }
        i += length > 0 ? length : 1;
    }
    return out;
}

std::string to_lower(std::string_view text) {
    std::string result(text);
    // tolower is undefined for negative values other than EOF, so bytes from 0x80 up must go
    // through unsigned char where char is signed.
    for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

bool iequals(std::string_view a, std::string_view b) {
    // The loop indexes b by the length of a, so unequal lengths must leave first.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

double leading_number(std::string_view text) {
    std::string digits;
    std::size_t i = 0;
    auto skip_blanks = [&] {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    };
    skip_blanks();
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) digits += text[i++];
    skip_blanks();
    bool point = false, any = false;
    for (; i < text.size(); ++i) {
        char c = text[i];
        // Blanks between digits are skipped and a second point ends the number: "- 1 234.5.6"
        // gives -1234.5. No exponent is read, so "1E+15" gives 1.
        if (c == ' ' || c == '\t') continue;
        if (std::isdigit(static_cast<unsigned char>(c))) {
            digits += c;
            any = true;
        } else if (c == '.' && !point) {
            digits += c;
            point = true;
        } else {
            break;
        }
    }
    if (!any) return 0;
    return std::strtod(digits.c_str(), nullptr);
}

std::int16_t to_int16(long long value) {
    // The range is tested while the value is still wide: 32767 passes, 32768 raises the error.
    if (value < -32768 || value > 32767) throw AppError(err::Overflow, "Overflow");
    return static_cast<std::int16_t>(value);
}

} // namespace corvane
