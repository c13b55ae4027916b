// Converting names and symbols into the MetaStock readers' code page.
#include "tools/pxfiles/code_page.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace corvane::pxfiles {

namespace {

// The characters of bytes 0x80 to 0x9F; 0 where the code page has none.
constexpr char32_t kHighControls[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                        0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The plain letters of U+0100 to U+017F (Latin Extended-A).
constexpr std::string_view kExtendedALetters = // U+0100 to U+013F, then U+0140 to U+017F
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIiIiJjKkkLlLlLlL"
    "lLlNnNnNnnNnOoOoOoOoRrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";

// The code points of well-formed UTF-8; nothing for anything else.
std::optional<std::vector<char32_t>> decode_utf8(std::string_view text) {
    std::vector<char32_t> points;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        // The count of leading one bits gives the sequence length. A stray continuation byte (0x80
        // to 0xBF) or a lead byte from 0xF8 up gets 0 and makes the whole text count as not UTF-8.
        int length = lead < 0x80           ? 1
                     : (lead >> 5) == 0x6  ? 2
                     : (lead >> 4) == 0xE  ? 3
                     : (lead >> 3) == 0x1E ? 4
                                           : 0;
        if (length == 0 || i + static_cast<std::size_t>(length) > text.size()) return std::nullopt;
        // The shift leaves just the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for lengths
        // 2, 3 and 4. E2 82 AC starts with 0x2, becomes 0x82, then 0x20AC, the euro sign.
        char32_t point = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            point = (point << 6) | (next & 0x3F);
        }
        // Indexed by length: a smaller value was encoded longer than needed, as C0 80 for 0, and
        // is refused along with surrogates.
        static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (point < kSmallest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
            return std::nullopt;
        points.push_back(point);
        i += static_cast<std::size_t>(length);
    }
    return points;
}

bool is_combining(char32_t point) {
    return (point >= 0x0300 && point <= 0x036F) || (point >= 0x1AB0 && point <= 0x1AFF) ||
           (point >= 0x1DC0 && point <= 0x1DFF) || (point >= 0x20D0 && point <= 0x20FF) ||
           (point >= 0xFE20 && point <= 0xFE2F);
}

} // namespace

std::string to_windows_1252(std::string_view text) {
    bool plain = true;
    for (char c : text)
        plain = plain && static_cast<unsigned char>(c) < 0x80;
    // ASCII has the same bytes in both encodings, so it needs no decoding.
    if (plain) return std::string(text);
    const auto points = decode_utf8(text);
    if (!points) return std::string(text);
    std::string out;
    out.reserve(points->size());
    for (char32_t point : *points) {
        // These code points equal their byte values. U+0080 to U+009F are left out, find no match
        // below and end as "?".
        if (point < 0x80 || (point >= 0xA0 && point <= 0xFF)) {
            out += static_cast<char>(point);
            continue;
        }
        if (is_combining(point)) continue;
        // Zero means no byte found yet, so each later step runs only when the earlier ones failed.
        // The exact table goes first: U+0160 becomes 0x8A, not a plain "S", while U+0101, which
        // the table lacks, becomes "a".
        char byte = 0;
        for (int k = 0; k < 32 && !byte; ++k)
            if (kHighControls[k] == point) byte = static_cast<char>(0x80 + k);
        if (!byte && point >= 0x100 && point < 0x180) byte = kExtendedALetters[point - 0x100];
        // The en and em dash were already found in the table; this catches the other dashes of the
        // range.
        if (!byte && point >= 0x2010 && point <= 0x2015) byte = '-';
        out += byte ? byte : '?';
    }
    return out;
}

} // namespace corvane::pxfiles
