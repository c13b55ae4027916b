// A small reader of MetaStock directories for the converter's tests, and temporary directories.
#include "tests/pxfiles/metastock_reader.h"

#include "tests/support/temp_directory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace corvane::pxtest {

namespace fs = std::filesystem;

namespace {

// Decodes a directory's index files and data files from raw bytes and throws at the first
// inconsistency, then provides the temporary directories, file access and generated price files
// the tests use. read_directory walks MASTER and EMASTER side by side, then XMASTER if present;
// for each record it fills a ReadSecurity and hands it to read_data_file, which appends the daily
// records. Integers go through u32 and u16, which assemble little-endian bytes, and prices through
// mbf_to_float. Sizes are checked before the offsets that depend on them are read, so the order of
// the require calls matters.
std::uint32_t u32(const unsigned char* p) {
    return p[0] | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}
// Low byte first, as in u32: the bytes 65 00 give 101, the record type in MASTER.
unsigned u16(const unsigned char* p) {
    return p[0] | (unsigned(p[1]) << 8);
}

float ieee(const unsigned char* p) {
    std::uint32_t bits = u32(p);
    float value;
    // memcpy carries the bit pattern over without breaking the aliasing rules; it relies on float
    // being an IEEE single on the host.
    std::memcpy(&value, &bits, 4);
    return value;
}

// Text of a fixed field up to its first NUL, without trailing blanks.
std::string text(const unsigned char* p, std::size_t length) {
    std::string s(reinterpret_cast<const char*>(p), length);
    // A field filled to its full width has no NUL. find then returns npos, and min turns that into
    // the field's own length, so the text is kept whole.
    s.resize(std::min(s.find('\0'), s.size()));
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

void require(bool condition, const std::string& what) {
    if (!condition) throw std::runtime_error(what);
}

// 1240115.0 becomes 20240115. A float holds integers exactly up to 2^24 = 16777216, and dates
// through the year 2999 need at most 10991231, so nothing is lost on the way.
std::int32_t mbf_date(const unsigned char* p) {
    return static_cast<std::int32_t>(mbf_to_float(p)) + 19000000;
}

// Expects s.file and, with check_dates, the two index dates to be filled in already, since it
// opens the one and compares against the others. Appends to s.records.
void read_data_file(const fs::path& directory, ReadSecurity& s, bool check_dates) {
    const std::string data = read_bytes(directory / s.file);
    const auto* b = reinterpret_cast<const unsigned char*>(data.data());
    require(data.size() >= 28 && data.size() % 28 == 0, s.file + ": size " + std::to_string(data.size()));
    // The stored number counts the header as a record: two days make 84 bytes and the number 3.
    // The size check above must come first, as this reads bytes 2 and 3.
    require(u16(b + 2) == data.size() / 28, s.file + ": last record number does not match its size");
    // Starts behind the 28-byte header. Each record is seven 4-byte MBF numbers: the date, then
    // the six values.
    for (std::size_t at = 28; at < data.size(); at += 28) {
        ReadRecord r;
        r.date = mbf_date(b + at);
        for (int i = 0; i < 6; ++i)
            r.values[i] = mbf_to_float(b + at + 4 + 4 * i);
        // Strictly ascending, so a repeated date is refused as well.
        require(s.records.empty() || r.date > s.records.back().date, s.file + ": dates not ascending");
        s.records.push_back(r);
    }
    // A file holding just its header passes the size checks. Refusing it here also makes front()
    // and back() below valid.
    require(!s.records.empty(), s.file + ": no records");
    require(!check_dates || (s.records.front().date == s.first_date && s.records.back().date == s.last_date),
            s.file + ": first or last date differs from the index");
}

} // namespace

// The mantissa keeps its place, the sign moves from bit 23 to bit 31 and the exponent drops by 2.
// For a4 f0 1f 87 the word is 0x871FF0A4: exponent 135 becomes 133, a factor of 2^6, and the
// mantissa gives about 1.2495, so the result is 79.97.
float mbf_to_float(const unsigned char* p) {
    const std::uint32_t word = u32(p);
    const std::uint32_t exponent = word >> 24;
    // Exponent 0 means zero whatever the other bits are; without this line the subtraction below
    // would wrap.
    if (exponent == 0) return 0;
    const std::uint32_t bits = (((word >> 23) & 1) << 31) | ((exponent - 2) << 23) | (word & 0x7FFFFF);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

std::vector<ReadSecurity> read_directory(const fs::path& directory, bool check_dates) {
    std::vector<ReadSecurity> all;
    // A directory without MASTER counts as empty, and the other files are not looked at.
    if (!fs::exists(directory / "MASTER")) return all;
    const std::string master = read_bytes(directory / "MASTER");
    const std::string emaster = read_bytes(directory / "EMASTER");
    const auto* m = reinterpret_cast<const unsigned char*>(master.data());
    const auto* e = reinterpret_cast<const unsigned char*>(emaster.data());
    require(master.size() >= 53, "MASTER: no header");
    // The count is a single byte, so MASTER holds at most 255 securities.
    const int count = m[0];
    // The header takes slot 0, so record i starts at i * 53 and count + 1 slots are needed. Longer
    // files are accepted. EMASTER follows the same scheme with slots of 192 bytes.
    require(master.size() >= (count + 1) * 53u, "MASTER: shorter than its count");
    require(emaster.size() >= (count + 1) * 192u, "EMASTER: shorter than MASTER's count");
    require(e[0] == m[0] && e[2] == m[2], "EMASTER: header differs from MASTER's");
    int highest = 0;
    for (int i = 1; i <= count; ++i) {
        const unsigned char* r = m + i * 53;
        const unsigned char* x = e + i * 192;
        ReadSecurity s;
        s.number = r[0];
        s.file = "F" + std::to_string(s.number) + ".DAT";
        const std::string where = "MASTER record " + std::to_string(i);
        require(u16(r + 1) == 101 && r[3] == 28 && r[4] == 7, where + ": type, length or fields");
        s.symbol = text(r + 36, 14);
        s.period = static_cast<char>(r[33]);
        s.first_date = mbf_date(r + 25);
        s.last_date = mbf_date(r + 29);
        require(r[50] == ' ' && r[52] == 0, where + ": bytes 50 or 52");
        // EMASTER holds the same security in the same place, with its long name.
        require(x[0] == '6' && x[1] == '6' && x[2] == s.number && x[6] == 7 && x[7] == 0x7F,
                "EMASTER record " + std::to_string(i) + ": marker, number or fields");
        require(text(x + 11, 14) == s.symbol && x[60] == r[33], "EMASTER: symbol or period differs");
        require(!check_dates || static_cast<std::int32_t>(u32(x + 126)) == s.first_date,
                "EMASTER: first date differs");
        // EMASTER repeats the dates as IEEE singles in CYYMMDD form, hence the subtraction; both
        // sides are whole numbers a float holds exactly, so == is reliable.
        require(!check_dates ||
                    (ieee(x + 64) == s.first_date - 19000000 && ieee(x + 72) == s.last_date - 19000000),
                "EMASTER: dates differ");
        // Offset 139 plus 52 bytes ends just before byte 191, which is checked separately to be
        // zero.
        s.name = text(x + 139, 52);
        require(s.name.size() <= 45 && x[191] == 0, "EMASTER: long name not terminated");
        std::string short_name = s.name.substr(0, 16);
        // Cutting at 16 characters can leave a blank at the end, as in "Dow Jones Index Fund",
        // whose 16th character is one. text() strips such blanks from the stored name, so they
        // must go here too.
        while (!short_name.empty() && short_name.back() == ' ')
            short_name.pop_back();
        require(text(x + 32, 16) == short_name, "EMASTER: its two names differ");
        // MASTER and EMASTER are separate files, and between their renames one may carry the old
        // name, so this check depends on check_dates. The two names within EMASTER must agree in
        // any case.
        require(!check_dates || text(r + 7, 16) == short_name, "MASTER: name differs");
        highest = std::max(highest, s.number);
        read_data_file(directory, s, check_dates);
        all.push_back(s);
    }
    // With no records highest stays 0, and the header must then say 0 too.
    require(m[2] == highest, "MASTER: highest F-number");
    if (fs::exists(directory / "XMASTER")) {
        const std::string xmaster = read_bytes(directory / "XMASTER");
        const auto* h = reinterpret_cast<const unsigned char*>(xmaster.data());
        require(xmaster.size() >= 150 && h[0] == 0x5D && h[1] == 0xFE && h[2] == 0x58 && h[3] == 0x4D,
                "XMASTER: header");
        // The count is stored twice, at bytes 10 and 14, and is 16 bits wide here.
        const unsigned xcount = u16(h + 10);
        require(u16(h + 14) == xcount && xmaster.size() >= (xcount + 1) * 150, "XMASTER: count");
        int xhighest = 0;
        for (unsigned i = 1; i <= xcount; ++i) {
            const unsigned char* r = h + i * 150;
            ReadSecurity s;
            require(r[0] == 1 && r[15] == 0 && r[61] == 0 && r[70] == 0x7F, "XMASTER record: fixed bytes");
            s.symbol = text(r + 1, 14);
            s.name = text(r + 16, 45);
            s.period = static_cast<char>(r[62]);
            s.number = static_cast<int>(u16(r + 65));
            require(s.number >= 256, "XMASTER record: F-number below 256");
            s.file = "F" + std::to_string(s.number) + ".MWD";
            // Unlike MASTER's, these dates are plain integers in YYYYMMDD form and need no
            // conversion.
            s.first_date = static_cast<std::int32_t>(u32(r + 108));
            require(u32(r + 104) == u32(r + 108), "XMASTER record: the two first dates differ");
            s.last_date = static_cast<std::int32_t>(u32(r + 116));
            xhighest = std::max(xhighest, s.number);
            read_data_file(directory, s, check_dates);
            all.push_back(s);
        }
        // The header holds the number after the highest one in use: 300 in use gives 301.
        require(static_cast<int>(u16(h + 18)) == xhighest + 1, "XMASTER: next free F-number");
    }
    return all;
}

TempDir::TempDir() {
    m_path = corvane::test::make_temp_directory("pxfiles-test-");
}

TempDir::~TempDir() {
    std::error_code ec;
    // Owner rights are added to each directory before the iterator steps into it. A test may have
    // taken them away, and without write and search permission remove_all could not delete what
    // lies inside.
    for (const auto& entry : fs::recursive_directory_iterator(m_path, ec))
        if (entry.is_directory(ec))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(m_path, ec);
}

void write_bytes(const fs::path& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // One check covers both steps: a stream that failed to open stays failed through write.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream s;
    // Inserting an empty file's buffer sets the fail bit on s, but s.str() still returns the empty
    // string, so an empty file reads as "".
    s << in.rdbuf();
    return s.str();
}

// The map is sorted by path, so two snapshots compare equal whatever order the file system lists
// entries in. Permissions and times are not part of it.
std::map<std::string, std::string> snapshot(const fs::path& directory) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(directory)) {
        const std::string name = fs::relative(entry.path(), directory).string();
        files[name] = entry.is_directory() ? "<dir>" : read_bytes(entry.path());
    }
    return files;
}

std::vector<PriceLine> make_lines(int count, std::int32_t first_date, int seed) {
    std::vector<PriceLine> lines;
    int year = first_date / 10000, month = first_date / 100 % 100, day = first_date % 100;
    for (int i = 0; i < count; ++i) {
        // The remainder is taken in integers and then divided by 4.0, giving steps of a quarter
        // from 0 to 124.75. For seed 1 and i = 0 the base is 107 + 11 / 4.0 = 109.75. Quarters are
        // exact in a float at this size, so prices survive the conversion unchanged.
        const double base = 100 + seed * 7 + (i * 37 + seed * 11) % 500 / 4.0;
        lines.push_back(
            {year * 10000 + month * 100 + day,
             {base, base + 2.25, base - 1.5, base + 0.75, 1e6 + i * 1013.0 + seed, double(i % 9)}});
        // Each month ends after day 28, so 20120128 is followed by 20120201 and no month lengths
        // or leap years are needed. first_date should be a valid date; the dates then rise
        // strictly.
        if (++day > 28) {
            day = 1;
            if (++month > 12) {
                month = 1;
                ++year;
            }
        }
    }
    return lines;
}

// The name is inserted as given, so a caller whose name contains commas must pass it with its
// quotation marks. No lines give the heading alone.
std::string price_file_text(const std::string& symbol, const std::string& name, char period,
                            const std::vector<PriceLine>& lines) {
    std::string out = "<ticker>,<name>,<per>,<date>,<open>,<high>,<low>,<close>,<vol>,<o/i>\r\n";
    char buffer[64];
    for (const PriceLine& line : lines) {
        out += symbol + "," + name + "," + period + ", " + std::to_string(line.date);
        for (double v : line.values) {
            // A minus sign takes the place of the leading blank: 109.75 is written as ", 109.75"
            // and -1.5 as ",-1.5".
            std::snprintf(buffer, sizeof buffer, ",%s%.15g", v < 0 ? "" : " ", v);
            out += buffer;
        }
        out += "\r\n";
    }
    return out;
}

} // namespace corvane::pxtest
