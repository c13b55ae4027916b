// Generated demo data of the data service.
#include "tools/corvanefiles-server/demo_data.h"

#include <cstdio>
#include <vector>

namespace corvane::demo {

namespace {

// Builds a whole data set in memory by formula, so the same row count gives the same bytes.
// make_demo_data walks folders, periods and issues, and row turns an issue, a period and an index
// into one CSV line dated by date_number. Full and update files both take their lines from row, so
// a line that stands in both is identical apart from the key before it in the update file.
struct Issue {
    const char* name;
    const char* symbol;
    const char* web_symbol;
    double price;
};

const Issue kIssues[] = {
    {"Dow Jones Industrial Average (INDU)", "$INDU", "DJ30", 13100},
    {"S&P 500 Index (SPX)", "$SPX", "SP500", 1410},
    {"Nasdaq Composite (COMPQ)", "$COMPQ", "NASDAQ", 2990},
    {"NYSE Composite (NYA)", "$NYA", "NYSE", 8200},
    {"SPDR S&P 500 ETF (SPY)", "SPY", "SPY", 141},
    {"PowerShares QQQ (QQQ)", "QQQ", "QQQ", 66},
};

struct Period {
    const char* name;
    const char* code;
    int step_days;
};

// Steps are fixed day counts, not calendar months or quarters: monthly row 1 lies 30 days after
// the start, on 2012-02-01.
const Period kPeriods[] = {{"Daily", "D", 1}, {"Weekly", "W", 7}, {"Monthly", "M", 30}, {"Quarterly", "Q", 91}};

// Ten named columns, 44 Stat and 14 FV make 68; row must write the same number in the same order.
std::string heading() {
    std::string h = "Period,Date,DateText,Open,High,Low,Close,UpperTrendChannel,Pivot,LowerTrendChannel";
    for (int i = 11; i <= 54; ++i) h += ",Stat" + std::to_string(i);
    for (int i = 2; i <= 15; ++i) h += ",FV" + std::to_string(i);
    return h;
}

// The civil date that lies the given number of days after 2012-01-02, as YYYYMMDD.
int date_number(int days) {
    // February stands here with 29 days and loses one in years not divisible by four, which is
    // right through 2099.
    static const int month_days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int year = 2012, month = 1, day = 2 + days;
    for (;;) {
        int length = month_days[month - 1] - (month == 2 && year % 4 != 0 ? 1 : 0);
        if (day <= length) break;
        day -= length;
        if (++month == 13) {
            month = 1;
            ++year;
        }
    }
    return year * 10000 + month * 100 + day;
}

// The close grows by 0.2% of the start price per index, whatever the period: for a price of 1410,
// row 10 closes at 1438.20 in daily and weekly files alike.
std::string row(const Issue& issue, const Period& period, int index) {
    int date = date_number(index * period.step_days);
    double close = issue.price * (1 + 0.002 * index);
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "%s,%d,%02d/%02d/%d,%.2f,%.2f,%.2f,%.2f,%.2f,%.2f,%.2f", period.code, date,
                  date / 100 % 100, date % 100, date / 10000, close * 0.998, close * 1.004, close * 0.995, close,
                  close * 1.01, close, close * 0.99);
    std::string r = buffer;
    for (int column = 11; column <= 54; ++column) r += "," + std::to_string((index * 7 + column * 13) % 500);
    for (int column = 55; column <= 68; ++column) r += ",0";
    return r;
}

std::string padded_key(const std::string& key) {
    std::string k = key;
    // Pads to 15 characters and would cut a longer key; with the space added by the caller, the
    // row starts at offset 16.
    k.resize(15, ' ');
    return k;
}

} // namespace

DataSet make_demo_data(int rows) {
    DataSet files;
    for (const char* folder : {"/corvanefiles/data/", "/corvanefiles/DataAll/", "/corvanefiles/DataUS/"}) {
        std::string master;
        for (const Issue& issue : kIssues) master += std::string(issue.name) + "," + issue.symbol + "\r\n";
        std::string name = std::string(folder) == "/corvanefiles/data/"      ? "Masterfile2.csv"
                           : std::string(folder) == "/corvanefiles/DataAll/" ? "Masterfile1.csv"
                                                                             : "MasterfileUS.csv";
        files[std::string(folder) + name] = master;
        for (const Period& period : kPeriods) {
            std::string update;
            for (const Issue& issue : kIssues) {
                std::string full = heading() + "\r\n";
                for (int i = 0; i < rows - 2; ++i) full += row(issue, period, i) + "\r\n";
                files[std::string(folder) + issue.web_symbol + period.name + "-CompositeStats.csv"] = full;
                // With 40 rows this writes 35 to 39 while the full file ends at 37, so 35 to 37
                // overlap. Fewer than five rows would make the index negative.
                for (int i = rows - 5; i < rows; ++i)
                    update += padded_key(issue.web_symbol) + " " + row(issue, period, i) + "\r\n";
            }
            files[std::string(folder) + "Update-" + period.name + ".csv"] = update;
        }
        files[std::string(folder) + "CVCSV_System.txt"] = "-1\r\n\r\nexit\r\n";
    }
    return files;
}

} // namespace corvane::demo
