// Test support for the download engine.
#include "tests/download/download_fixture.h"

#include <algorithm>
#include <cstdio>

namespace corvane::test {

// Builds made-up price data with 68 columns and prepares a download form to fetch it from the test
// server. The text helpers build on one another, from heading and row up to a whole file, so a
// change to one alters the bodies made from it. The constructor points the form at the temporary
// install and the server, and the log helpers then read back what a call logged.
std::string data_heading() {
    std::string heading = "Period,RowDate,RowDateText";
    for (int column = 4; column <= 68; ++column)
        heading += ",Col" + std::to_string(column);
    return heading;
}

// The values follow from day and column alone: day 2 with period D gives D,20240102,01/02/2024,204
// and so on up to 268.
std::string data_row(int day, char period) {
    char date[32];
    std::snprintf(date, sizeof date, "%c,202401%02d,01/%02d/2024", period, day, day);
    std::string row = date;
    for (int column = 4; column <= 68; ++column)
        row += "," + std::to_string(day * 100 + column);
    return row;
}

std::vector<std::string> data_lines(int first_day, int last_day) {
    std::vector<std::string> lines{data_heading()};
    for (int day = first_day; day <= last_day; ++day)
        lines.push_back(data_row(day));
    return lines;
}

// The last line gets the line end too; a first day past the last leaves the heading alone.
std::string data_file(int first_day, int last_day, const std::string& line_end) {
    std::string content;
    for (const std::string& line : data_lines(first_day, last_day))
        content += line + line_end;
    return content;
}

std::string update_line(const std::string& key, const std::string& row) {
    std::string line = key;
    // Pads or cuts the key to 15 characters, so the row starts after 16: SP500 is followed by
    // eleven blanks.
    line.resize(15, ' ');
    return line + " " + row;
}

DownloadFixture::DownloadFixture(const std::string& user, const std::string& password)
    : ServerHolder(user, password), f(*form) {
    f.RootDirectory = install.root();
    f.ProgramDirectory = install.program_dir();
    f.PathToDataFiles.set_text(data_dir());
    f.IPAddress.set_text(server.address());
    f.UserName.set_text(user);
    f.Password.set_text(password);
    f.GenerateLogFile.set_value(1);
    f.SelectDataSet();
    f.PeriodName = "Daily";
    f.ListNumber = "2";
    f.VendoreSignal.set_value(true);
    f.RunStartTime = DateTime{2024, 1, 15, 9, 5, 7};
}

std::vector<std::string> DownloadFixture::log_entries() const {
    std::vector<std::string> entries;
    if (!file_exists(f.LogFilePath())) return entries;
    for (const std::string& line : read_lines(f.LogFilePath())) {
        // Only the first separator cuts, so a context and message joined by another stay whole for
        // logged() to compare.
        std::size_t cut = line.find(" - ");
        if (cut != std::string::npos) entries.push_back(line.substr(cut + 3));
    }
    return entries;
}

bool DownloadFixture::logged(const std::string& context, const std::string& message) const {
    auto entries = log_entries();
    return std::find(entries.begin(), entries.end(), context + " - " + message) != entries.end();
}

bool DownloadFixture::log_holds(const std::string& text) const {
    return file_exists(f.LogFilePath()) && read_file(f.LogFilePath()).find(text) != std::string::npos;
}

std::string DownloadFixture::write_list(const std::vector<std::string>& records) {
    std::string path = install.path("Lists/Download2.csv");
    write_file(path, records);
    return path;
}

} // namespace corvane::test
