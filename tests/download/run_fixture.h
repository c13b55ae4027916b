// A window object wired to a real test data server, with data and list directories in a temporary
// installation, for the tests of the download run and its end-of-run steps.
#pragma once

#include "tests/support/fixture.h"
#include "tests/support/test_server.h"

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

    ServedFormFixture() {
        form->RootDirectory = install.root();
        form->ProgramDirectory = install.program_dir();
        form->PeriodName = "Not Set";
        data_dir = install.root() + "CSVFiles/";
        list_dir = install.root() + "Lists/";
        std::filesystem::create_directories(data_dir);
        std::filesystem::create_directories(list_dir);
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
        if (!std::filesystem::exists(form->LogFilePath())) return steps;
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
};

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

} // namespace corvane::test
