// The MetaStock directory format at the byte level: MBF numbers, CYYMMDD dates, and the record
// layouts of MASTER, EMASTER, XMASTER and the F<n>.DAT / F<n>.MWD data files.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace corvane::pxfiles {

// Every failure of the converter: one line that says what and which file.
class ConversionError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

constexpr std::size_t kMasterRecordSize = 53;
constexpr std::size_t kEmasterRecordSize = 192;
constexpr std::size_t kXmasterRecordSize = 150;
constexpr int kFieldCount = 7; // date, open, high, low, close, volume, open interest
constexpr std::size_t kDataRecordSize = 4 * kFieldCount;
constexpr int kMaxMasterSecurities = 255; // F1.DAT to F255.DAT
constexpr int kFirstXmasterNumber = 256;  // F256.MWD and up
constexpr int kMaxXmasterNumber = 65535;  // two bytes in XMASTER
constexpr std::size_t kMaxDataRecords = 65500;
constexpr std::size_t kSymbolLength = 14;
constexpr std::size_t kShortNameLength = 16;
constexpr std::size_t kLongNameLength = 45;

using Mbf = std::array<unsigned char, 4>;

// The MBF bytes of a single-precision value; nothing for values MBF cannot hold (infinities, NaN,
// magnitudes of 2^127 and more). Values too small for a normal float become zero.
std::optional<Mbf> to_mbf(float value);
float from_mbf(const unsigned char* bytes);

// A calendar date as YYYYMMDD. Valid from 1900-01-01 to 2999-12-31 (the range CYYMMDD keeps exact).
bool is_valid_date(std::int32_t yyyymmdd);
// CYYMMDD = YYYYMMDD - 19,000,000 (2024-01-15 is 1240115).
inline std::int32_t to_cyymmdd(std::int32_t yyyymmdd) {
    return yyyymmdd - 19000000;
}
inline std::int32_t from_cyymmdd(std::int32_t cyymmdd) {
    return cyymmdd + 19000000;
}

// One security as the index files describe it.
struct Security {
    int number = 0;              // F-number: file F<n>.DAT (1..255) or F<n>.MWD (256 and up)
    std::string symbol;          // at most 14 characters
    std::string name;            // cut to 16 characters in MASTER, 45 in EMASTER and XMASTER
    char period = 'D';           // 'D', 'W' or 'M'
    std::int32_t first_date = 0; // YYYYMMDD
    std::int32_t last_date = 0;  // YYYYMMDD
};

// "F12.DAT" or "F300.MWD".
std::string data_file_name(int number);

// Little-endian integers inside a record.
void put_u16(unsigned char* at, unsigned value);
void put_u32(unsigned char* at, std::uint32_t value);
unsigned get_u16(const unsigned char* at);
std::uint32_t get_u32(const unsigned char* at);

// Index records. encode fills a whole new record for the security; update writes only what a new
// data file changes (name, first and last dates, number of fields) into an existing record and
// leaves its other bytes as they are; decode reads a record back, symbols and names without their
// padding.
void encode_master(const Security& s, unsigned char* record);
void encode_emaster(const Security& s, unsigned char* record);
void encode_xmaster(const Security& s, unsigned char* record);
void update_master(const Security& s, unsigned char* record);
void update_emaster(const Security& s, unsigned char* record);
void update_xmaster(const Security& s, unsigned char* record);
Security decode_master(const unsigned char* record);
Security decode_emaster(const unsigned char* record);
Security decode_xmaster(const unsigned char* record);

// MASTER and EMASTER headers: count of securities at byte 0, highest F-number at byte 2.
void encode_master_header(int count, int highest, unsigned char* header);
// XMASTER header: magic, count twice, next free F-number.
void encode_xmaster_header(int count, int next_free, unsigned char* header);
bool has_xmaster_magic(const unsigned char* header);
int xmaster_count(const unsigned char* header);

// One price line as the data file holds it.
struct PriceRecord {
    std::int32_t date = 0; // YYYYMMDD
    float open = 0, high = 0, low = 0, close = 0, volume = 0, open_interest = 0;
};

// A whole data file: the header record (unlimited records, last record number = count + 1) and
// seven MBF fields per record. Every value must already be known to fit MBF.
std::string encode_data_file(const PriceRecord* records, std::size_t count);

} // namespace corvane::pxfiles
