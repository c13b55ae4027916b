// A small reader of MetaStock directories for the converter's tests, written apart from the
// converter's own code so that each checks the other; and helpers for temporary directories.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace corvane::pxtest {

struct ReadRecord {
    std::int32_t date = 0;         // YYYYMMDD
    std::array<float, 6> values{}; // open, high, low, close, volume, open interest
};

struct ReadSecurity {
    int number = 0;
    std::string file; // F<n>.DAT or F<n>.MWD
    std::string symbol, name;
    char period = 0;
    std::int32_t first_date = 0, last_date = 0;
    std::vector<ReadRecord> records;
};

// Every security of the directory, MASTER's then XMASTER's, with its data file. Raises
// std::runtime_error where a file breaks the format or the index files disagree with each other or
// with the data files (names are checked as far as each index file holds them). Without
// check_dates (a directory read between the renames of one conversion), a data file whose first and
// last dates differ from its index record's is accepted, and so are MASTER and EMASTER records of
// one security whose dates or names differ.
std::vector<ReadSecurity> read_directory(const std::filesystem::path& directory, bool check_dates = true);

float mbf_to_float(const unsigned char* bytes);

// A temporary directory removed with everything in it.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return (m_path / name).string(); }

  private:
    std::filesystem::path m_path;
};

void write_bytes(const std::filesystem::path& path, const std::string& content);
std::string read_bytes(const std::filesystem::path& path);

// Every file and directory below a directory, by relative path, with its content ("<dir>" for
// directories).
std::map<std::string, std::string> snapshot(const std::filesystem::path& directory);

// A price file as the program writes it: heading, then lines of ten fields with a leading blank
// before every number, CR LF line ends. Values come from the seed so that securities differ.
struct PriceLine {
    std::int32_t date;
    std::array<double, 6> values;
};
std::vector<PriceLine> make_lines(int count, std::int32_t first_date, int seed);
std::string price_file_text(const std::string& symbol, const std::string& name, char period,
                            const std::vector<PriceLine>& lines);

} // namespace corvane::pxtest
