// The number of data files a run of the loaded list handles, counted in the program's 16-bit integers.
#include "form/form1.h"

#include "base/number_text.h"

namespace corvane {

std::int16_t Form1::CalculateMaxCounter(const std::string& master_file_name) {
    std::int16_t periods = to_int16(DailyInterval.value() + WeeklyInterval.value() + MonthlyInterval.value() +
                                    QuarterlyInterval.value());
    bool user_list = leading_number(ListNumber) <= 5;
    FieldReader file(user_list ? ListFileName() : RootDirectory + master_file_name);
    std::int16_t records = 0;
    std::int16_t without_quarterly = 0;
    while (!file.at_end()) {
        IssueName = file.read_field();
        IssueSymbol = file.read_field();
        WriteLog("Load List - " + IssueSymbol + " - " + IssueName, "");
        records = to_int16(records + 1);
        // These issues have no quarterly data; the run passes over their quarterly files.
        if (QuarterlyInterval.checked() && (IssueSymbol == "$COMPQ" || IssueSymbol == "$XAX" || IssueSymbol == "$NYA"))
            without_quarterly = to_int16(without_quarterly + 1);
    }
    file.close();
    std::int16_t issues = user_list ? to_int16(records - 5) : records;
    std::int16_t files = to_int16(static_cast<long long>(issues) * periods);
    return to_int16(files - without_quarterly);
}

} // namespace corvane
