// A window object wired to a real test data server, with data and list directories in a temporary
// installation, for the tests of the download run and its end-of-run steps.
#pragma once

#include "tests/support/fixture.h"
#include "tests/support/test_server.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace corvane::test {

// The server comes first so that it outlives the window's HTTP client: a connection that the client
// keeps open would otherwise hold up the server's shutdown.
struct ServerFirst {
    TestServer server;
};

struct ServedFormFixture : ServerFirst, FormFixture {
    std::string data_dir;
    std::string list_dir;

    explicit ServedFormFixture(const std::string& folder = {}) : FormFixture(folder) {
        form->RootDirectory = install.root();
        form->ProgramDirectory = install.program_dir();
        form->PeriodName = "Not Set";
        data_dir = install.root() + "CSVFiles" + kSep;
        list_dir = install.root() + "Lists/";
        std::filesystem::create_directories(path_of(data_dir));
        std::filesystem::create_directories(path_of(list_dir));
        form->PathToDataFiles.set_text(data_dir);
        form->PathToLists.set_text(list_dir);
        form->UserName.set_text("subscriber");
        form->Password.set_text("s3cret");
        form->IPAddress.set_text(server.address());
        form->SelectDataSet();
        form->GenerateLogFile.set_value(1);
    }

    // The log's lines after the settings snapshot, each without its time of day.
    std::vector<std::string> log_steps() const {
        std::vector<std::string> steps;
        if (!std::filesystem::exists(path_of(form->LogFilePath()))) return steps;
        for (const std::string& line : read_lines(form->LogFilePath())) {
            std::size_t cut = line.find(" - ");
            if (cut != std::string::npos &&
                (line.find(" AM - ") == cut - 3 || line.find(" PM - ") == cut - 3))
                steps.push_back(line.substr(cut + 3));
        }
        return steps;
    }
    bool logged(const std::string& step) const {
        for (const std::string& s : log_steps())
            if (s == step) return true;
        return false;
    }
    // Serves a file of the selected data set's folder.
    void serve(const std::string& name, const std::string& content) {
        server.put("/corvanefiles/data/" + name, content);
    }
    // Neither the system messages nor the completion message are shown at the end of a run.
    void without_end_messages() {
        form->SystemMessagesYes.set_value(false);
        form->SystemMessagesNo.set_value(true);
        form->DownloadCompleteMessageYes.set_value(false);
        form->DownloadCompleteMessageNo.set_value(true);
    }
};

// A data file heading of 68 fields: Period,C2,...,C68.
inline std::string run_heading() {
    std::string h = "Period";
    for (int i = 2; i <= 68; ++i)
        h += ",C" + std::to_string(i);
    return h;
}

// A composite statistics row of 68 fields for day 1 to 28 of November 2012; salt shifts its values.
inline std::string run_row(char period, int day, int salt = 0) {
    std::string date = (day < 10 ? "2012110" : "201211") + std::to_string(day);
    std::string r = std::string(1, period) + "," + date + "," + date;
    for (int i = 4; i <= 68; ++i)
        r += "," + std::to_string(day * 100 + i + salt);
    return r;
}

// A Daily full file: the heading and the rows of days 1 to last_day, each ended by CR LF.
inline std::string run_full_file(int last_day, int salt = 0) {
    std::string full = run_heading() + "\r\n";
    for (int day = 1; day <= last_day; ++day)
        full += run_row('D', day, salt) + "\r\n";
    return full;
}

// A user list file: the vendor line, the four period flags, then the issue lines.
inline std::vector<std::string> list_file(const std::string& vendor, const std::string& flags,
                                          const std::vector<std::string>& issues) {
    std::vector<std::string> lines{vendor + "," + vendor, std::string("DailyInterval,") + flags[0],
                                   std::string("WeeklyInterval,") + flags[1],
                                   std::string("MonthlyInterval,") + flags[2],
                                   std::string("QuarterlyInterval,") + flags[3]};
    lines.insert(lines.end(), issues.begin(), issues.end());
    return lines;
}

// List 1 of the issues S1 to Sn, Daily, eSignal, loaded in the window, with lists 2 to 5 empty: the
// master file (local and served), the Daily update file with the rows of days 9 to 12 in key
// order, the system message file, and the Base copy and data file of each issue as the last run
// left them (days 1 to 8). The issues' full files are the caller's to serve.
inline void serve_numbered_list(ServedFormFixture& run, int issues) {
    auto symbol = [](int i) { return "S" + std::to_string(i); };
    std::vector<std::string> lines, keys;
    std::string master, update;
    for (int i = 1; i <= issues; ++i) {
        lines.push_back("Issue " + symbol(i) + "," + symbol(i));
        keys.push_back(symbol(i));
        master += "Issue " + symbol(i) + "," + symbol(i) + "\r\n";
        write_raw(run.data_dir + "Base/" + symbol(i) + "Daily-CompositeStats.csv", run_full_file(8, i));
        write_raw(run.data_dir + "Daily/" + symbol(i) + ".csv", run_full_file(8, i));
    }
    std::sort(keys.begin(), keys.end());
    for (const std::string& s : keys) {
        std::string key = s;
        key.resize(15, ' ');
        for (int d = 9; d <= 12; ++d)
            update += key + " " + run_row('D', d, std::stoi(s.substr(1))) + "\r\n";
    }
    run.serve("Update-Daily.csv", update);
    run.serve("CVCSV_System.txt", "0\r\n\r\nWelcome\r\nexit\r\n");
    run.serve("Masterfile2.csv", master);
    write_raw(run.install.root() + "Masterfile2.csv", master);
    write_file(run.list_dir + "Download1.csv", list_file("eSignal", "1000", lines));
    for (int k = 2; k <= 5; ++k)
        write_file(run.list_dir + "Download" + std::to_string(k) + ".csv", list_file("eSignal", "1000", {}));
    run.without_end_messages();
}

} // namespace corvane::test
