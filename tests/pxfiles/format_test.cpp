// The converter's byte-level format: MBF numbers, CYYMMDD dates, the golden bytes of a tiny
// directory, and the reading of price files.
#include "tests/pxfiles/metastock_reader.h"
#include "tools/pxfiles/code_page.h"
#include "tools/pxfiles/metastock_directory.h"
#include "tools/pxfiles/metastock_format.h"
#include "tools/pxfiles/price_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace corvane::pxfiles {
namespace {

// Checks the converter from the inside out: single numbers and dates first, then the bytes
// write_security leaves on disk for a parsed price file, then the text conversion and the parser.
// Expected bytes are spelled as hex text and hex brings the actual bytes into the same form, so a
// mismatch prints readably. MBF results are also decoded by pxtest::mbf_to_float, so an error made
// alike in to_mbf and from_mbf still shows. The tests share no state and may run in any order.
std::string hex(const unsigned char* bytes, std::size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        if (i) out += ' ';
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}
std::string hex(const std::string& bytes) {
    // The cast to unsigned char matters: where char is signed, a byte such as 0xE9 would be
    // negative and its shifted value would index before the digit table.
    return hex(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

TEST(Mbf, CheckValuesAndRoundTrip) {
    struct Case {
        float value;
        const char* bytes;
    };
    // The bytes run from low to high: 16 low mantissa bits, then the sign above the top 7 mantissa
    // bits, then the exponent, which is the IEEE one plus 2. For 1.0f the IEEE exponent 127
    // becomes 129, 0x81; -1.0f differs only in bit 7 of the third byte.
    const Case cases[] = {
        {1.0f, "00 00 00 81"},    {79.97f, "a4 f0 1f 87"},
        {0.0f, "00 00 00 00"},    {-0.0f, "00 00 00 00"},
        {0.5f, "00 00 00 80"},    {-1.0f, "00 00 80 81"},
        {2990.5f, "00 e8 3a 8c"}, {1240115.0f, "98 61 17 95"},
        {1e-40f, "00 00 00 00"}, // below the smallest normal float: zero
    };
    for (const Case& c : cases) {
        auto mbf = to_mbf(c.value);
        // ASSERT rather than EXPECT, because the next lines dereference the result, which is empty
        // for a value MBF cannot hold.
        ASSERT_TRUE(mbf) << c.value;
        EXPECT_EQ(hex(mbf->data(), 4), c.bytes) << c.value;
        const float back = from_mbf(mbf->data());
        // The subnormal case comes back as zero, so it is compared with zero. Negative zero needs
        // no case of its own: it is stored without its sign, and 0.0f == -0.0f holds.
        EXPECT_EQ(back, std::fpclassify(c.value) == FP_SUBNORMAL ? 0.0f : c.value) << c.value;
        EXPECT_EQ(pxtest::mbf_to_float(mbf->data()), back) << c.value;
    }
    // The largest magnitudes (exponent 254 and 255 of the float) have no MBF form.
    for (float refused : {std::ldexp(1.0f, 127), -std::ldexp(1.0f, 127), std::numeric_limits<float>::max(),
                          std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()})
        EXPECT_FALSE(to_mbf(refused)) << refused;
    // The next float below 2^127 has IEEE exponent 253, which becomes 255 and just fits the
    // exponent byte; 2^127 itself would need 256.
    const float largest = std::nextafter(std::ldexp(1.0f, 127), 0.0f);
    ASSERT_TRUE(to_mbf(largest));
    EXPECT_EQ(from_mbf(to_mbf(largest)->data()), largest);
}

TEST(Dates, CyymmddAndValidity) {
    // CYYMMDD is the date less 19000000: 20240115 gives 1240115, and a year before 2000 leaves
    // just six digits, as in 991231.
    EXPECT_EQ(to_cyymmdd(20240115), 1240115);
    EXPECT_EQ(to_cyymmdd(19991231), 991231);
    EXPECT_EQ(from_cyymmdd(1240115), 20240115);
    // Both ends of the accepted range, 1900 to 2999, and leap days: 2000 divides by 400 and has
    // one, while 1900 in the list below does not.
    for (std::int32_t date : {19000101, 20000229, 20240229, 29991231, 20121102})
        EXPECT_TRUE(is_valid_date(date)) << date;
    for (std::int32_t date : {18991231, 30000101, 20230229, 19000229, 20121301, 20121100, 20120431, 2012110})
        EXPECT_FALSE(is_valid_date(date)) << date;
}

// One security of two days written into an empty directory, byte for byte.
TEST(Directory, TinyDirectoryHasTheGoldenBytes) {
    pxtest::TempDir dir;
    const std::string text = "<ticker>,<name>,<per>,<date>,<open>,<high>,<low>,<close>,<vol>,<o/i>\r\n"
                             "ABC,Alpha Beta Co,D, 20240115, 1, 79.97, .5, 79.97, 0, 1\r\n"
                             "ABC,Alpha Beta Co,D, 20240116, 79.97, 1, 1, 1, 1, 0\r\n";
    write_security(dir.path().string(), parse_price_file(text));

    const std::string zeros24 = " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00";
    // MASTER's header fills one 53-byte record slot: the number of records at byte 0, the highest
    // F-number at byte 2, zeros elsewhere. Four bytes here plus 49 zeros make up the slot.
    std::string header53 = "01 00 01 00";
    for (int i = 0; i < 49; ++i)
        header53 += " 00";
    EXPECT_EQ(hex(pxtest::read_bytes(dir.path() / "MASTER")),
              header53 + " 01 65 00 1c 07 00 00" // F1, type 101, 28 bytes, 7 fields
                         " 41 6c 70 68 61 20 42 65 74 61 20 43 6f 20 20 20 00 00" // name, blank-padded
                         " 98 61 17 95 a0 61 17 95 44 00 00"                      // 1240115, 1240116, D
                         " 41 42 43 20 20 20 20 20 20 20 20 20 20 20 20 20 00");  // symbol, blank, blank, 0
    // The data file also starts with a header as long as a record, 28 bytes. Its count of 3
    // includes that header: two days plus one, in a file of 84 bytes.
    EXPECT_EQ(hex(pxtest::read_bytes(dir.path() / "F1.DAT")),
              "00 00 03 00" + zeros24 +
                  " 98 61 17 95 00 00 00 81 a4 f0 1f 87 00 00 00 80 a4 f0 1f 87 00 00 00 00 00 00 00 81"
                  " a0 61 17 95 a4 f0 1f 87 00 00 00 81 00 00 00 81 00 00 00 81 00 00 00 81 00 00 00 00");

    // EMASTER: its header like MASTER's, then the record's fields at their offsets.
    std::string emaster(2 * 192, '\0');
    // Overwrites as many bytes as it is given, so the buffer keeps its 384 bytes and every offset
    // stays put. A string literal arrives without its final NUL; the zeros after each field come
    // from the fill.
    auto put = [&](std::size_t at, const std::string& bytes) { emaster.replace(at, bytes.size(), bytes); };
    // The length is passed explicitly because the literal holds NUL bytes, at which the conversion
    // from a plain literal would stop.
    put(0, std::string("\x01\x00\x01\x00", 4));
    // The digits '6' '6' mark the record and the byte 1 is the F-number, the same as in MASTER's
    // record.
    put(192 + 0, "66\x01");
    put(192 + 6, "\x07\x7f");
    put(192 + 9, " ");
    put(192 + 11, "ABC");
    put(192 + 32, "Alpha Beta Co");
    put(192 + 60, "D");
    put(192 + 64, "\x98\x61\x97\x49"); // 1240115.0 as an IEEE single
    put(192 + 72, "\xa0\x61\x97\x49");
    put(192 + 126, "\xf3\xd6\x34\x01"); // 20240115
    put(192 + 139, "Alpha Beta Co");
    EXPECT_EQ(hex(pxtest::read_bytes(dir.path() / "EMASTER")), hex(emaster));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "XMASTER"));
    // The three are MASTER, EMASTER and F1.DAT.
    EXPECT_EQ(pxtest::snapshot(dir.path()).size(), 3u); // no temporary file left behind
}

TEST(CodePage, UnicodeTextBecomesWindows1252OneByteACharacter) {
    // Inputs are UTF-8 except the last two. The euro sign, the curly quotes and the S with caron
    // have Windows-1252 codes between 0x80 and 0x9F, where the code page differs from Latin-1, so
    // copying low code points through would fail here.
    const std::pair<std::string, std::string> cases[] = {
        {"Plain ASCII, 100%", "Plain ASCII, 100%"},
        {"Caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D \xC5\xA0", "Caf\xE9 \x80 \x93q\x94 \x8A"},
        {"\xC5\x81\xC3\xB3\xC5\xBA", "L\xF3z"},            // letters the code page lacks: plain letters
        {"e\xCC\x81", "e"},                                // a combining accent is dropped
        {"\xE6\x97\xA5\xE6\x9C\xAC \xE2\x80\x90", "?? -"}, // no plain letter: "?"; a hyphen
        {"Soci\xE9t\xE9", "Soci\xE9t\xE9"},                // not UTF-8: already single-byte, kept
        {"\xC3", "\xC3"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(corvane::pxfiles::to_windows_1252(in), out) << in;
}

TEST(PriceFile, ReadsTheLinesThePriceFilesHold) {
    const std::string heading = "<ticker>,<name>,<per>,<date>,<open>,<high>,<low>,<close>,<vol>,<o/i>";
    struct Case {
        const char* what;
        std::string content;
        std::string name;
        char period;
        PriceRecord last;
    };
    // Each content holds one price line. An unquoted name may contain commas: ten fields are
    // expected, so the twelve parts of "X,Dow Jones, Inc., Ltd,D,..." leave two surplus ones,
    // which belong to the name. The volume 16777217 is 2^24 + 1, which a float cannot hold, and
    // rounds to 16777216.
    const Case cases[] = {
        {"CR LF, leading blanks",
         heading + "\r\n$COMPQ,Nasdaq,D, 20121102, 2990.5, 3000, 2980.25, 2995, 1234567, 89\r\n",
         "Nasdaq",
         'D',
         {20121102, 2990.5f, 3000, 2980.25f, 2995, 1234567, 89}},
        {"LF only, no final line end",
         heading + "\n$A,Name,W, 20121102, .5,-.5, 1E+15, 0, 16777217, 3",
         "Name",
         'W',
         {20121102, 0.5f, -0.5f, 1e15f, 0, 16777216, 3}},
        {"quoted name with commas",
         heading + "\r\nX,\"Dow Jones, Industrials\",M, 20121130, 1, 2, 3, 4, 5, 6\r\n",
         "Dow Jones, Industrials",
         'M',
         {20121130, 1, 2, 3, 4, 5, 6}},
        {"name with commas, unquoted",
         heading + "\r\nX,Dow Jones, Inc., Ltd,D, 20121130, 1, 2, 3, 4, 5, 6\r\n",
         "Dow Jones, Inc., Ltd",
         'D',
         {20121130, 1, 2, 3, 4, 5, 6}},
        {"empty value fields and blank lines",
         heading + "\r\n\r\nX,N,D, 20121130,,, 3,,,\r\n   \r\n",
         "N",
         'D',
         {20121130, 0, 0, 3, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PriceFile file = parse_price_file(c.content);
        // Stops the test before records.back(), which is undefined on an empty vector.
        ASSERT_EQ(file.records.size(), 1u);
        EXPECT_EQ(file.name, c.name);
        EXPECT_EQ(file.period, c.period);
        const PriceRecord& r = file.records.back();
        EXPECT_EQ(r.date, c.last.date);
        EXPECT_EQ(r.open, c.last.open);
        EXPECT_EQ(r.high, c.last.high);
        EXPECT_EQ(r.low, c.last.low);
        EXPECT_EQ(r.close, c.last.close);
        EXPECT_EQ(r.volume, c.last.volume);
        EXPECT_EQ(r.open_interest, c.last.open_interest);
    }
    // Many lines keep their order and values.
    const auto lines = pxtest::make_lines(1000, 20000103, 4);
    const PriceFile file = parse_price_file(pxtest::price_file_text("$SPX", "S&P 500", 'D', lines));
    ASSERT_EQ(file.records.size(), lines.size());
    EXPECT_EQ(file.symbol, "$SPX");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        ASSERT_EQ(file.records[i].date, lines[i].date);
        // The generated values are doubles, so they are narrowed in the test the way the record
        // stores them before being compared exactly.
        ASSERT_EQ(file.records[i].volume, static_cast<float>(lines[i].values[4]));
    }
}

} // namespace
} // namespace corvane::pxfiles
