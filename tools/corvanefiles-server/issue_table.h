// The issues of a generated data set: the service's index symbols, funds without "$", their names
// as the master files carry them, member counts, starting prices and the data sets that hold them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corvane::demo {

enum class DataSetTier { Standard = 0, Plus = 1, AllUS = 2 };

struct DataSetFolder {
    const char* folder;      // "corvanefiles/data" ...
    const char* master_file; // "Masterfile2.csv" ...
    DataSetTier tier;
};
// The three data sets, smallest first; each holds the issues of the ones before it.
extern const DataSetFolder kDataSets[3];

struct IssueSpec {
    std::string master_name; // field 1 of the master file line, as written there (may be quoted)
    std::string symbol;      // the service's symbol, "$" for indexes
    std::string web_symbol;  // the server's name for it
    int members = 0;         // member issues that the breadth statistics count
    double start_price = 0;
    double volatility = 0; // daily standard deviation of the close
    double volume = 0;     // typical daily total constituent volume
    DataSetTier tier = DataSetTier::Standard;
    bool quarterly = true; // false for $XAX, $NYA and $COMPQ
};

// The first `count` issues of the table made for the seed: the fixed indexes and named funds
// first, then generated funds. Every symbol is unique, and no web symbol equals another one
// without its first character (the update file's second key form would take the other's rows).
std::vector<IssueSpec> make_issue_table(int count, std::uint64_t seed);

// The master file line of an issue, without its line end.
std::string master_line(const IssueSpec& issue);

} // namespace corvane::demo
