// Fuzz target: the update file matcher. The input's first line is the web symbol looked for, the
// rest the update file.
#include "base/app_error.h"
#include "download/update_rows.h"
#include "tests/fuzz/fuzz_input.h"

#include <cstdlib>
#include <string_view>

// Splits the input at its first newline into a symbol and an update file, runs the line and
// heading helpers on these pieces directly, and then has the file matched from disk. Sizes are
// checked against fixed limits, and each collected key against the date key of its row.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace corvane;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t end = input.find('\n');
    // Without a newline the minimum takes the whole input as the symbol and the file is empty;
    // "AB\nxy" gives the symbol "AB" and the file "xy".
    const std::string web_symbol(input.substr(0, std::min(end, input.size())));
    const std::string_view file = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);

    UpdateLine line = split_update_line(file);
    if (line.key.size() > 15) std::abort();
    (void)is_issue_key(line.key, web_symbol);
    const std::string key = date_key(line.row);
    if (key.size() > 8) std::abort();
    (void)is_data_file_heading(file);
    (void)is_acceptable_name_part(web_symbol);

    const std::string path = fuzz::scratch_directory() + "Update-Daily.csv";
    fuzz::write_input(path, reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
    try {
        IssueUpdateRows rows = collect_update_rows(path, web_symbol);
        if (rows.rows.size() > 5) std::abort();
        for (const UpdateRow& row : rows.rows)
            if (row.key != date_key(row.row)) std::abort();
    } catch (const AppError&) {
    }
    return 0;
}
