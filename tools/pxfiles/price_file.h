// Reading the ten-column price files that the conversion batches name: the converter heading, then
// one line per period of ticker, name, period, date, open, high, low, close, volume, open interest.
#pragma once

#include "tools/pxfiles/metastock_format.h"

#include <string>
#include <string_view>
#include <vector>

namespace corvane::pxfiles {

inline constexpr std::string_view kPriceFileHeading =
    "<ticker>,<name>,<per>,<date>,<open>,<high>,<low>,<close>,<vol>,<o/i>";

struct PriceFile {
    std::string symbol;
    std::string name;
    char period = 'D';
    std::vector<PriceRecord> records; // dates strictly ascending
};

// Parses the whole content of a price file. Every value is checked to fit the data file (a valid
// date, strictly ascending, values MBF can hold, at most 65,500 lines); any fault raises
// ConversionError naming the line.
PriceFile parse_price_file(std::string_view content);

// Reads the file in large blocks and parses it.
PriceFile read_price_file(const std::string& path);

} // namespace corvane::pxfiles
