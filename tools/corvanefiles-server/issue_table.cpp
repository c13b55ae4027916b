// The issue table of generated data sets.
#include "tools/corvanefiles-server/issue_table.h"

#include "download/symbol_tables.h"
#include "tools/corvanefiles-server/random.h"

#include <algorithm>
#include <set>

namespace corvane::demo {

// Makes the list of issues that a generated data set is built from, and the master file line of
// each. make_issue_table takes the fixed issues first, fills up to the requested count with funds
// put together from word lists and random draws, and then assigns tiers by position. That order
// matters: the fixed issues stand at the front, so they land in the standard tier. The folder
// table pairs each tier with its directory, written without outer slashes, and its master file
// name.
const DataSetFolder kDataSets[3] = {
    {"corvanefiles/data", "Masterfile2.csv", DataSetTier::Standard},
    {"corvanefiles/DataAll", "Masterfile1.csv", DataSetTier::Plus},
    {"corvanefiles/DataUS", "MasterfileUS.csv", DataSetTier::AllUS},
};

namespace {

// The numbers go into the IssueSpec unchanged; the web symbol is not listed here but derived from
// the symbol.
struct FixedIssue {
    const char* master_name;
    const char* symbol;
    int members;
    double price, volatility, volume;
};

// The indexes of the service's naming tables, then a few funds. Master file lines hold exactly one
// comma (the program refuses a fetched master file otherwise), so no name holds a comma; two names
// show the other forms the program's field reader takes: a whole name in double quotes (read
// without them) and double quotes inside a name (kept as they are).
const FixedIssue kFixed[] = {
    {"Dow Jones Industrial Average (INDU)", "$INDU", 30, 10800, 0.011, 4.0e8},
    {"S&P 500 Index (SPX)", "$SPX", 500, 1420, 0.012, 3.2e9},
    {"Nasdaq Composite (COMPQ)", "$COMPQ", 3000, 4100, 0.016, 1.9e9},
    {"Nasdaq-100 Index (NDX)", "$NDX", 100, 3700, 0.017, 1.1e9},
    {"NYSE Composite (NYA)", "$NYA", 1900, 6700, 0.011, 2.4e9},
    {"American Stock Exchange Composite (XAX)", "$XAX", 250, 900, 0.010, 9.0e7},
    {"30-Year Treasury Yield Index (TYX)", "$TYX", 1, 64, 0.015, 1.0e5},
    {"Dow Jones Utility Average (DUX)", "$DUX", 15, 310, 0.009, 6.0e7},
    {"Semiconductor Index (SOX)", "$SOX", 30, 1200, 0.021, 3.5e8},
    {"Dow Jones Transportation Average (TRAN)", "$TRAN", 20, 2900, 0.013, 9.0e7},
    {"SPDR S&P 500 ETF (SPY)", "SPY", 500, 141, 0.012, 3.2e9},
    {"PowerShares QQQ (QQQ)", "QQQ", 100, 66, 0.017, 1.1e9},
    {"\"Russell 2000 Index (RUT)\"", "$RUT", 2000, 480, 0.014, 1.3e9},
    {"Corvane \"Quality Dividend\" ETF (CQDV)", "CQDV", 100, 42, 0.009, 2.0e8},
};

// The first letter of a house starts the fund's symbol, and the ten initials all differ. Like the
// fixed names, these words must stay free of commas, since they end up in master file lines.
const char* const kFundHouses[] = {"Northfield", "Bluewater", "Granite",  "Summit",    "Harbor",
                                   "Keystone",   "Pinnacle",  "Meridian", "Lakeshore", "Ironwood"};
// Several themes share an initial, such as Energy and Europe, so the second letter of a symbol
// does not identify the theme.
const char* const kThemes[] = {
    "Technology",    "Health Care", "Financials",       "Energy",         "Utilities",
    "Materials",     "Industrials", "Consumer Staples", "Real Estate",    "Small Cap",
    "Mid Cap",       "Dividend",    "Momentum",         "Low Volatility", "Emerging Markets",
    "Europe",        "Pacific",     "Gold Miners",      "Clean Energy",   "Biotech",
    "Semiconductor", "Transport",   "Homebuilders",     "Regional Banks", "Water"};
// Ten houses, 25 themes and four kinds give 1000 different names; larger tables rely on the number
// added to repeated names.
const char* const kKinds[] = {"ETF", "Index Fund", "Sector Trust", "Equal Weight ETF"};

} // namespace

// Returns exactly count issues, or none for a count of zero or less. The symbol pattern allows 10
// * 16 * 676 = 108160 combinations, so count must stay well below that for the fill loop to find
// free ones.
std::vector<IssueSpec> make_issue_table(int count, std::uint64_t seed) {
    std::vector<IssueSpec> issues;
    std::set<std::string> web_symbols;
    // Refuses a symbol that equals a taken one or differs from it only by an extra first
    // character, in either direction. With SPY taken, NSPY is refused, because dropping its N
    // gives SPY. The argument must not be empty, as substr(1) would throw.
    auto web_symbol_clash = [&](const std::string& web) {
        if (web_symbols.count(web) || web_symbols.count(web.substr(1))) return true;
        // A symbol whose "first character dropped" form is this one.
        for (const std::string& other : web_symbols)
            if (other.size() == web.size() + 1 && other.compare(1, std::string::npos, web) == 0) return true;
        return false;
    };
    for (const FixedIssue& f : kFixed) {
        // A count below the number of fixed issues keeps just the first ones of the list.
        if (static_cast<int>(issues.size()) >= count) break;
        IssueSpec issue;
        issue.master_name = f.master_name;
        issue.symbol = f.symbol;
        issue.web_symbol = web_symbol_for(issue.symbol);
        issue.members = f.members;
        issue.start_price = f.price;
        issue.volatility = f.volatility;
        issue.volume = f.volume;
        // False for these three composites; the generated funds below leave the field at its
        // default.
        issue.quarterly = issue.symbol != "$XAX" && issue.symbol != "$NYA" && issue.symbol != "$COMPQ";
        web_symbols.insert(issue.web_symbol);
        issues.push_back(issue);
    }
    // The draws below share this one generator, so adding, removing or reordering a draw changes
    // the issues that follow for a given seed.
    Random random(mix(seed, 0x15505e7ab1eULL));
    std::set<std::string> names;
    while (static_cast<int>(issues.size()) < count) {
        const char* house = kFundHouses[random.below(std::size(kFundHouses))];
        const char* theme = kThemes[random.below(std::size(kThemes))];
        const char* kind = kKinds[random.below(std::size(kKinds))];
        std::string symbol;
        symbol += house[0];
        symbol += theme[0];
        for (int i = 0; i < 2; ++i)
            symbol += static_cast<char>('A' + random.below(26));
        // A clash starts over with fresh draws before anything is recorded, so it costs no place
        // in the table.
        if (web_symbol_clash(symbol)) continue;
        std::string name = std::string(house) + " " + theme + " " + kind;
        // The table size grows with each issue added, so the number differs every time and the
        // extended name is unique as well.
        if (names.count(name)) name += " " + std::to_string(issues.size());
        names.insert(name);
        IssueSpec issue;
        issue.master_name = name + " (" + symbol + ")";
        issue.symbol = symbol;
        issue.web_symbol = symbol;
        issue.members = 20 + static_cast<int>(random.below(580));
        // Prices run from 15.00 to 199.99 in steps of a cent.
        issue.start_price = 15 + static_cast<double>(random.below(18500)) / 100.0;
        issue.volatility = 0.008 + static_cast<double>(random.below(150)) / 10000.0;
        issue.volume = 1e7 * (1 + static_cast<double>(random.below(400)));
        web_symbols.insert(symbol);
        issues.push_back(issue);
    }
    // The standard set holds a third of the issues (at least the fixed ones), Plus two thirds.
    const int fixed = std::min<int>(count, static_cast<int>(std::size(kFixed)));
    // Both divisions round up: 100 issues give limits of 34 and 67, so the tiers get 34, 33 and
    // 33. With 20 issues the 14 fixed ones raise both limits to 14, which leaves Plus empty and
    // six issues for AllUS.
    const int standard = std::max(fixed, (count + 2) / 3);
    const int plus = std::max(standard, (2 * count + 2) / 3);
    for (int i = 0; i < count; ++i)
        issues[i].tier = i < standard ? DataSetTier::Standard
                         : i < plus   ? DataSetTier::Plus
                                      : DataSetTier::AllUS;
    return issues;
}

// The name goes out as stored, including any double quotes, and the caller adds the line end.
std::string master_line(const IssueSpec& issue) {
    return issue.master_name + "," + issue.symbol;
}

} // namespace corvane::demo
