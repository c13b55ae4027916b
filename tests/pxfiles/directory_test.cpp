// Writing securities into a MetaStock directory: read back by the tests' own reader, replaced one at
// a time without touching the others, and spilling past 255 securities into XMASTER and .MWD files.
#include "tests/pxfiles/metastock_reader.h"
#include "tools/pxfiles/metastock_directory.h"
#include "tools/pxfiles/price_file.h"

#include <gtest/gtest.h>

namespace corvane::pxfiles {
namespace {

namespace fs = std::filesystem;
using pxtest::PriceLine;

// What a test put into the directory, kept so that expect_holds can compare it with what the
// reader finds.
struct Written {
    std::string symbol, name;
    char period;
    std::vector<PriceLine> lines;
};

// Sends generated lines through the price file text and its parser before writing, so these tests
// cover the path from text to MetaStock files. The seed varies the values between securities, so
// data ending up in the wrong file is noticed.
Written write(const pxtest::TempDir& dir, const std::string& symbol, const std::string& name, char period,
              int count, int seed, std::int32_t first_date = 20200102) {
    Written w{symbol, name, period, pxtest::make_lines(count, first_date, seed)};
    write_security(dir.path().string(),
                   parse_price_file(pxtest::price_file_text(symbol, name, period, w.lines)));
    return w;
}

// The security read back holds the price file's lines, each value as a single-precision float.
void expect_holds(const pxtest::ReadSecurity& s, const Written& w) {
    SCOPED_TRACE(w.symbol);
    EXPECT_EQ(s.symbol, w.symbol);
    // The name is cut to 45 characters, then loses its trailing blanks. For the long Dow Jones
    // name the cut falls just after "more ", so its last character is a blank and 44 characters
    // remain.
    std::string name = w.name.substr(0, 45);
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    EXPECT_EQ(s.name, name);
    EXPECT_EQ(s.period, w.period);
    ASSERT_EQ(s.records.size(), w.lines.size());
    // Reading the first and last line requires at least one line, so a test must not write an
    // empty security and pass it here.
    EXPECT_EQ(s.first_date, w.lines.front().date);
    EXPECT_EQ(s.last_date, w.lines.back().date);
    for (std::size_t i = 0; i < w.lines.size(); ++i) {
        ASSERT_EQ(s.records[i].date, w.lines[i].date) << i;
        for (int v = 0; v < 6; ++v)
            ASSERT_EQ(s.records[i].values[v], static_cast<float>(w.lines[i].values[v])) << i << " " << v;
    }
}

TEST(Directory, RoundTripThroughTheReader) {
    pxtest::TempDir dir;
    std::vector<Written> written;
    written.push_back(write(dir, "$COMPQ", "Nasdaq Composite", 'D', 300, 1));
    // The same symbol with another period is a security of its own: it gets its own number and
    // does not replace the daily one.
    written.push_back(write(dir, "$COMPQ", "Nasdaq Composite", 'W', 60, 2));
    written.push_back(
        write(dir, "^DJI", "Dow Jones Industrial Average, a name of more than 45 letters", 'M', 12, 3));
    // A case at the edge: a symbol of 14 letters, a date in 1900, and a single record, so that the
    // first and last dates are the same.
    written.push_back(write(dir, "ABCDEFGHIJKLMN", "Fourteen letters", 'D', 1, 4, 19000101));
    const auto read = pxtest::read_directory(dir.path());
    ASSERT_EQ(read.size(), written.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].number, static_cast<int>(i) + 1);
        expect_holds(read[i], written[i]);
    }
    // The converter's own index reading agrees.
    const std::vector<Security> index = read_index(dir.path().string());
    ASSERT_EQ(index.size(), read.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(index[i].number, read[i].number);
        EXPECT_EQ(index[i].symbol, read[i].symbol);
        EXPECT_EQ(index[i].period, read[i].period);
        EXPECT_EQ(index[i].last_date, read[i].last_date);
    }
    // A volume beyond single precision is kept to the nearest float, as the format holds it.
    pxtest::TempDir big;
    // Floats hold 24 significant bits. 16777217 is 2^24 + 1 and falls back to 16777216; near
    // 123456789 the floats are 8 apart, and the nearest is 123456792.
    write_security(big.path().string(),
                   parse_price_file("<ticker>,<name>,<per>,<date>,<open>,<high>,<low>,<close>,<vol>,<o/i>\n"
                                    "V,V,D, 20240115, 1234.56, 1, 1, 1, 16777217, 123456789\n"));
    const auto v = pxtest::read_directory(big.path());
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].records[0].values[0], 1234.56f);
    EXPECT_EQ(v[0].records[0].values[4], 16777216.0f);
    EXPECT_EQ(v[0].records[0].values[5], 123456792.0f);
}

// Takes a snapshot of the whole directory before and after replacing the second of four
// securities. Files that are not concerned must be equal byte for byte, and in the index files
// each differing byte must lie in a permitted field.
TEST(Directory, ReplacingOneSecurityLeavesEveryOtherByteAlone) {
    pxtest::TempDir dir;
    write(dir, "AAA", "First", 'D', 50, 1);
    write(dir, "BBB", "Second", 'D', 40, 2);
    write(dir, "AAA", "First weekly", 'W', 10, 3);
    write(dir, "CCC", "Third", 'D', 30, 4);
    const auto before = pxtest::snapshot(dir.path());

    // BBB daily again, longer, with another name and later dates.
    const Written again = write(dir, "BBB", "Second, renamed", 'D', 70, 9, 20210104);
    const auto after = pxtest::snapshot(dir.path());
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [name, content] : before) {
        // BBB was written second, so its data is in F2.DAT. That file and the two index files are
        // the ones that may change.
        if (name == "F2.DAT" || name == "MASTER" || name == "EMASTER") continue;
        EXPECT_EQ(after.at(name), content) << name;
    }
    // In the index files only the replaced record's name and dates differ.
    auto changed = [&](const std::string& file, std::size_t record, std::size_t size) {
        const std::string& a = before.at(file);
        const std::string& b = after.at(file);
        EXPECT_EQ(a.size(), b.size()) << file;
        std::vector<std::size_t> offsets;
        for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
            if (a[i] != b[i]) {
                // The header fills record 0, so the second security is in record 2. In MASTER,
                // with 53 bytes to a record, byte 113 gives record 2 and offset 7, the first byte
                // of a permitted range.
                EXPECT_EQ(i / size, record) << file << " byte " << i;
                offsets.push_back(i % size);
            }
        return offsets;
    };
    for (std::size_t offset : changed("MASTER", 2, 53))
        EXPECT_TRUE((offset >= 7 && offset < 23) || (offset >= 25 && offset < 33))
            << "MASTER offset " << offset;
    for (std::size_t offset : changed("EMASTER", 2, 192))
        EXPECT_TRUE((offset >= 32 && offset < 48) || (offset >= 64 && offset < 68) ||
                    (offset >= 72 && offset < 76) || (offset >= 126 && offset < 130) ||
                    (offset >= 139 && offset < 191))
            << "EMASTER offset " << offset;

    const auto read = pxtest::read_directory(dir.path());
    ASSERT_EQ(read.size(), 4u);
    EXPECT_EQ(read[1].number, 2);
    expect_holds(read[1], again);

    // Writing the same file again changes nothing at all.
    write_security(dir.path().string(),
                   parse_price_file(pxtest::price_file_text("BBB", "Second, renamed", 'D', again.lines)));
    EXPECT_EQ(pxtest::snapshot(dir.path()), after);
}

// Of the 300 securities, 255 fit into MASTER and the other 45 go to XMASTER. The test checks the
// sizes and counts of both files, then replaces one security on each side of the limit.
TEST(Directory, MoreThan255SecuritiesSpillIntoXmasterAndMwdFiles) {
    pxtest::TempDir dir;
    std::vector<Written> written;
    for (int i = 0; i < 300; ++i)
        written.push_back(
            write(dir, "S" + std::to_string(i), "Security number " + std::to_string(i), 'D', 3, i));
    auto read = pxtest::read_directory(dir.path());
    ASSERT_EQ(read.size(), 300u);
    for (int i = 0; i < 300; ++i) {
        EXPECT_EQ(read[i].number, i + 1);
        // Numbers start at 1, so index 254 is F255.DAT and index 255 is F256.MWD.
        EXPECT_EQ(read[i].file, "F" + std::to_string(i + 1) + (i < 255 ? ".DAT" : ".MWD"));
        expect_holds(read[i], written[i]);
    }
    const std::string master = pxtest::read_bytes(dir.path() / "MASTER");
    // The byte is read as unsigned because char may be signed, and 255 would then come out as -1.
    EXPECT_EQ(static_cast<unsigned char>(master[0]), 255);
    // The header takes one record, so 255 securities need 256 records; likewise XMASTER has 46
    // records for 45.
    EXPECT_EQ(master.size(), 256u * 53);
    const std::string xmaster = pxtest::read_bytes(dir.path() / "XMASTER");
    EXPECT_EQ(xmaster.size(), 46u * 150);
    EXPECT_EQ(xmaster[10], 45);
    // The low byte comes first: 45 + 1 * 256 = 301, one more than the highest number given out.
    EXPECT_EQ(static_cast<unsigned char>(xmaster[18]) | static_cast<unsigned char>(xmaster[19]) << 8, 301);
    EXPECT_FALSE(fs::exists(dir.path() / "F256.DAT"));
    EXPECT_TRUE(fs::exists(dir.path() / "F300.MWD"));

    // Replacing one in XMASTER and one in MASTER touches only their own files and records.
    const auto before = pxtest::snapshot(dir.path());
    // S280 is security number 281, in F281.MWD and XMASTER; S10 is number 11, in F11.DAT and
    // MASTER.
    written[280] = write(dir, "S280", "Renamed in XMASTER", 'D', 5, 77, 20220103);
    written[10] = write(dir, "S10", "Renamed in MASTER", 'D', 4, 78, 20220103);
    const auto after = pxtest::snapshot(dir.path());
    for (const auto& [name, content] : before) {
        if (name != "F281.MWD" && name != "F11.DAT" && name != "MASTER" && name != "EMASTER" &&
            name != "XMASTER") {
            EXPECT_EQ(after.at(name), content) << name;
        }
    }
    // Equal sizes show that the records were replaced in place and not appended.
    for (const char* index : {"MASTER", "EMASTER", "XMASTER"})
        EXPECT_EQ(after.at(index).size(), before.at(index).size()) << index;
    read = pxtest::read_directory(dir.path());
    expect_holds(read[280], written[280]);
    expect_holds(read[10], written[10]);
}

TEST(Directory, NewSecuritiesTakeTheLowestFreeNumber) {
    // MASTER written by hand: securities with F-numbers 1 and 3 (2 is free), 3 the highest.
    pxtest::TempDir dir;
    write(dir, "ONE", "One", 'D', 2, 1);
    write(dir, "TWO", "Two", 'D', 2, 2);
    write(dir, "THREE", "Three", 'D', 2, 3);
    std::string master = pxtest::read_bytes(dir.path() / "MASTER");
    std::string emaster = pxtest::read_bytes(dir.path() / "EMASTER");
    // Drop record 2 (F2) by moving record 3 into its place.
    master.replace(2 * 53, 53, master.substr(3 * 53, 53));
    master.resize(3 * 53);
    // Byte 0 counts the securities and has to follow the removed record. Byte 2, the highest
    // number in use, stays at 3 because THREE keeps its number when its record moves.
    master[0] = 2;
    emaster.replace(2 * 192, 192, emaster.substr(3 * 192, 192));
    emaster.resize(3 * 192);
    emaster[0] = 2;
    pxtest::write_bytes(dir.path() / "MASTER", master);
    pxtest::write_bytes(dir.path() / "EMASTER", emaster);
    // The data file goes too, so number 2 is free both in the index and on disk.
    fs::remove(dir.path() / "F2.DAT");

    write(dir, "FOUR", "Four", 'D', 2, 4);
    const auto read = pxtest::read_directory(dir.path());
    ASSERT_EQ(read.size(), 3u);
    // The new record is appended in third place but has number 2, so a record's position no longer
    // tells its file number.
    EXPECT_EQ(read[2].symbol, "FOUR");
    EXPECT_EQ(read[2].number, 2);
    EXPECT_EQ(pxtest::read_bytes(dir.path() / "MASTER")[2], 3); // the highest number in use stays 3
}

// The second write finds MASTER alone. It must restore the entry for ONE as well as add the one
// for TWO, or the reader would lose the first security.
TEST(Directory, MasterWithoutEmasterGetsOneMadeFromIt) {
    pxtest::TempDir dir;
    const Written first = write(dir, "ONE", "One", 'D', 5, 1);
    const std::string emaster = pxtest::read_bytes(dir.path() / "EMASTER");
    fs::remove(dir.path() / "EMASTER");
    const Written second = write(dir, "TWO", "Two", 'W', 5, 2);
    const auto read = pxtest::read_directory(dir.path());
    ASSERT_EQ(read.size(), 2u);
    expect_holds(read[0], first);
    expect_holds(read[1], second);
    // Compares just the first security's record, bytes 192 to 383. The headers may differ, since
    // one file counts one security and the other two.
    EXPECT_EQ(pxtest::read_bytes(dir.path() / "EMASTER").substr(192, 192), emaster.substr(192, 192));
}

} // namespace
} // namespace corvane::pxfiles
