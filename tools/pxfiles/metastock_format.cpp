// The MetaStock directory format at the byte level.
#include "tools/pxfiles/metastock_format.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace corvane::pxfiles {

namespace {

// Copies text into a fixed field, cut to its length, the rest filled with the padding byte.
void put_text(unsigned char* at, std::size_t length, std::string_view text, unsigned char padding) {
    // Padding goes first and the text over it, so old content never shows behind a shorter text.
    // Text that fills the field gets no terminator.
    std::memset(at, padding, length);
    std::memcpy(at, text.data(), std::min(length, text.size()));
}

// A fixed field's text without its trailing padding (blanks or NULs), and cut at a NUL.
std::string get_text(const unsigned char* at, std::size_t length) {
    std::string text(reinterpret_cast<const char*>(at), length);
    // The NUL cut comes before the blank trimming, so one reader serves both paddings: blanks as
    // in MASTER and NULs as in EMASTER and XMASTER.
    if (std::size_t nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

void put_mbf(unsigned char* at, float value) {
    // Throws before touching the field, so a refused value leaves the old bytes there.
    auto mbf = to_mbf(value);
    if (!mbf) throw ConversionError("value " + std::to_string(value) + " cannot be written as MBF");
    std::memcpy(at, mbf->data(), 4);
}

void put_float(unsigned char* at, float value) {
    put_u32(at, std::bit_cast<std::uint32_t>(value));
}

void put_date_mbf(unsigned char* at, std::int32_t yyyymmdd) {
    // Both float forms carry 24 significant bits, so whole numbers up to 16,777,216 pass through
    // unrounded.
    put_mbf(at, static_cast<float>(to_cyymmdd(yyyymmdd)));
}

std::int32_t get_date_mbf(const unsigned char* at) {
    float value = from_mbf(at);
    // Zero stands for no date and is not sent through the conversion.
    return value == 0 ? 0 : from_cyymmdd(static_cast<std::int32_t>(value));
}

} // namespace

// Both formats have 23 stored mantissa bits, so only the sign moves, below the exponent, and the
// exponent grows by 2. 1.0 has exponent 127 and mantissa 0, which gives 0x81000000, stored as 00
// 00 00 81; -2.5 gives 0x82A00000.
std::optional<Mbf> to_mbf(float value) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    const std::uint32_t sign = bits >> 31;
    const std::uint32_t exponent = (bits >> 23) & 0xFF;
    const std::uint32_t mantissa = bits & 0x7FFFFF;
    // 254 + 2 no longer fits the exponent byte. The test also catches infinity and NaN, whose
    // exponent is 255.
    if (exponent >= 254) return std::nullopt;
    Mbf out{0, 0, 0, 0};
    // Zero, negative zero and subnormal values all become four zero bytes.
    if (exponent == 0) return out;
    put_u32(out.data(), ((exponent + 2) << 24) | (sign << 23) | mantissa);
    return out;
}

float from_mbf(const unsigned char* bytes) {
    const std::uint32_t word = get_u32(bytes);
    const std::uint32_t exponent = word >> 24;
    if (exponent == 0) return 0.0f;
    const std::uint32_t sign = (word >> 23) & 1;
    const std::uint32_t mantissa = word & 0x7FFFFF;
    // MBF exponents 1 and 2 have no single-precision counterpart: they are below its smallest normal.
    if (exponent <= 2) return 0.0f;
    // The exponent is 3 to 255 here and so 1 to 253 after the subtraction: the result is always a
    // normal, finite number.
    return std::bit_cast<float>((sign << 31) | ((exponent - 2) << 23) | mantissa);
}

bool is_valid_date(std::int32_t yyyymmdd) {
    const int year = yyyymmdd / 10000, month = yyyymmdd / 100 % 100, day = yyyymmdd % 100;
    // The month is checked before it indexes the table below. Negative input fails on the year.
    if (year < 1900 || year > 2999 || month < 1 || month > 12 || day < 1) return false;
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 20240229 passes, as 2024 is a leap year and February gets 28 + 1 days; 19000229 fails, as
    // 1900 divides by 100 but not by 400.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= days[month - 1] + (month == 2 && leap ? 1 : 0);
}

std::string data_file_name(int number) {
    // The extension follows from the number alone: F255.DAT, but F256.MWD.
    return "F" + std::to_string(number) + (number < kFirstXmasterNumber ? ".DAT" : ".MWD");
}

// Low byte first whatever the machine's own order: 0x1234 is stored as 34 12. Bits above the
// sixteenth are dropped, so callers must keep the value in range.
void put_u16(unsigned char* at, unsigned value) {
    at[0] = static_cast<unsigned char>(value & 0xFF);
    at[1] = static_cast<unsigned char>((value >> 8) & 0xFF);
}

void put_u32(unsigned char* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<unsigned char>((value >> (8 * i)) & 0xFF);
}

unsigned get_u16(const unsigned char* at) {
    return at[0] | (static_cast<unsigned>(at[1]) << 8);
}

std::uint32_t get_u32(const unsigned char* at) {
    return at[0] | (static_cast<std::uint32_t>(at[1]) << 8) | (static_cast<std::uint32_t>(at[2]) << 16) |
           (static_cast<std::uint32_t>(at[3]) << 24);
}

// Sets only what a new price file may change. Number, period and symbol stay, as do bytes this
// code does not know, which is why an existing record goes through here and not through
// encode_master.
void update_master(const Security& s, unsigned char* r) {
    r[3] = static_cast<unsigned char>(kDataRecordSize);
    r[4] = static_cast<unsigned char>(kFieldCount);
    put_text(r + 7, kShortNameLength, s.name, ' ');
    put_date_mbf(r + 25, s.first_date);
    put_date_mbf(r + 29, s.last_date);
}

void encode_master(const Security& s, unsigned char* r) {
    std::memset(r, 0, kMasterRecordSize);
    r[0] = static_cast<unsigned char>(s.number);
    put_u16(r + 1, 101);
    r[33] = static_cast<unsigned char>(s.period);
    put_text(r + 36, kSymbolLength, s.symbol, ' ');
    r[50] = ' ';
    r[51] = ' ';
    // Last, because the memset above would wipe it; the fields shared with replacing are thus
    // written in one place. The other two encoders do the same.
    update_master(s, r);
}

void update_emaster(const Security& s, unsigned char* r) {
    r[6] = static_cast<unsigned char>(kFieldCount);
    r[7] = 0x7F;
    // The name is stored twice, short here and long at 139, and both must be updated together,
    // since decode_emaster prefers the long one.
    put_text(r + 32, kShortNameLength, s.name, 0);
    put_float(r + 64, static_cast<float>(to_cyymmdd(s.first_date)));
    put_float(r + 72, static_cast<float>(to_cyymmdd(s.last_date)));
    put_u32(r + 126, static_cast<std::uint32_t>(s.first_date));
    // At most 45 characters and always a terminating NUL.
    put_text(r + 139, 52, std::string_view(s.name).substr(0, kLongNameLength), 0);
}

void encode_emaster(const Security& s, unsigned char* r) {
    std::memset(r, 0, kEmasterRecordSize);
    r[0] = '6';
    r[1] = '6';
    // EMASTER keeps the number at byte 2, not at byte 0 as MASTER does; read_index_files compares
    // these two bytes.
    r[2] = static_cast<unsigned char>(s.number);
    r[9] = ' ';
    put_text(r + 11, kSymbolLength, s.symbol, 0);
    r[60] = static_cast<unsigned char>(s.period);
    update_emaster(s, r);
}

void update_xmaster(const Security& s, unsigned char* r) {
    put_text(r + 16, kLongNameLength, s.name, 0);
    r[70] = 0x7F;
    put_u32(r + 104, static_cast<std::uint32_t>(s.first_date));
    // The first date stands in two places with the same value; decode_xmaster reads this one.
    put_u32(r + 108, static_cast<std::uint32_t>(s.first_date));
    put_u32(r + 116, static_cast<std::uint32_t>(s.last_date));
}

void encode_xmaster(const Security& s, unsigned char* r) {
    std::memset(r, 0, kXmasterRecordSize);
    r[0] = 0x01;
    put_text(r + 1, kSymbolLength, s.symbol, 0);
    r[62] = static_cast<unsigned char>(s.period);
    // Two bytes, since the numbers here go past 255.
    put_u16(r + 65, static_cast<unsigned>(s.number));
    update_xmaster(s, r);
}

Security decode_master(const unsigned char* r) {
    Security s;
    s.number = r[0];
    s.name = get_text(r + 7, kShortNameLength);
    s.first_date = get_date_mbf(r + 25);
    s.last_date = get_date_mbf(r + 29);
    s.period = static_cast<char>(r[33]);
    s.symbol = get_text(r + 36, kSymbolLength);
    return s;
}

Security decode_emaster(const unsigned char* r) {
    Security s;
    s.number = r[2];
    s.symbol = get_text(r + 11, kSymbolLength);
    s.name = get_text(r + 139, 52);
    // A record without the long name still yields the short one.
    if (s.name.empty()) s.name = get_text(r + 32, kShortNameLength);
    s.period = static_cast<char>(r[60]);
    s.first_date = static_cast<std::int32_t>(get_u32(r + 126));
    float last = std::bit_cast<float>(get_u32(r + 72));
    // The bounds keep the cast within the integer's range, and NaN fails both comparisons, so a
    // field without a usable number gives 0, no date.
    s.last_date = last > 0 && last < 2e7f ? from_cyymmdd(static_cast<std::int32_t>(last)) : 0;
    return s;
}

Security decode_xmaster(const unsigned char* r) {
    Security s;
    s.symbol = get_text(r + 1, kSymbolLength);
    s.name = get_text(r + 16, kLongNameLength);
    s.period = static_cast<char>(r[62]);
    s.number = static_cast<int>(get_u16(r + 65));
    s.first_date = static_cast<std::int32_t>(get_u32(r + 108));
    s.last_date = static_cast<std::int32_t>(get_u32(r + 116));
    return s;
}

void encode_master_header(int count, int highest, unsigned char* h) {
    h[0] = static_cast<unsigned char>(count);
    h[1] = 0;
    h[2] = static_cast<unsigned char>(highest);
    h[3] = 0;
}

// Writes the magic, the count in both its places and the next free number. The other header bytes
// are left alone, so those of an existing file survive.
void encode_xmaster_header(int count, int next_free, unsigned char* h) {
    static constexpr unsigned char magic[] = {0x5D, 0xFE, 0x58, 0x4D};
    std::memcpy(h, magic, 4);
    put_u16(h + 10, static_cast<unsigned>(count));
    put_u16(h + 14, static_cast<unsigned>(count));
    put_u16(h + 18, static_cast<unsigned>(next_free));
}

bool has_xmaster_magic(const unsigned char* h) {
    return h[0] == 0x5D && h[1] == 0xFE && h[2] == 0x58 && h[3] == 0x4D;
}

int xmaster_count(const unsigned char* h) {
    return static_cast<int>(get_u16(h + 10));
}

std::string encode_data_file(const PriceRecord* records, std::size_t count) {
    // The header stores count + 1 in two bytes, and put_u16 would silently drop higher bits.
    if (count > kMaxDataRecords)
        throw ConversionError("more than " + std::to_string(kMaxDataRecords) + " records");
    std::string out((count + 1) * kDataRecordSize, '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(out.data());
    put_u16(bytes, 0);
    // The header is counted as a record: 3 prices make 4 records, and 4 is stored.
    put_u16(bytes + 2, static_cast<unsigned>(count + 1));
    for (std::size_t i = 0; i < count; ++i) {
        unsigned char* r = bytes + (i + 1) * kDataRecordSize;
        const PriceRecord& p = records[i];
        // Seven four-byte fields in fixed order. A value MBF cannot hold throws from here, while
        // write_security has not yet created any temporary file.
        put_date_mbf(r, p.date);
        put_mbf(r + 4, p.open);
        put_mbf(r + 8, p.high);
        put_mbf(r + 12, p.low);
        put_mbf(r + 16, p.close);
        put_mbf(r + 20, p.volume);
        put_mbf(r + 24, p.open_interest);
    }
    return out;
}

} // namespace corvane::pxfiles
