// Test support for the download engine: a window object wired to a real test server and a data
// directory, and data files, update files and list files generated in code.
#pragma once

#include "tests/support/fixture.h"
#include "tests/support/test_server.h"

#include <string>
#include <vector>

namespace corvane::test {

// A data file heading of 68 fields.
std::string data_heading();
// A row of 68 fields for day 1 to 28 of January 2024 (date 202401dd).
std::string data_row(int day, char period = 'D');
// The heading and the rows of the days first to last.
std::vector<std::string> data_lines(int first_day, int last_day);
// The same lines joined, each ended by the line end.
std::string data_file(int first_day, int last_day, const std::string& line_end = "\r\n");
// An update-file line: the key padded to 15 characters, a separator, the row.
std::string update_line(const std::string& key, const std::string& row);

// The server outlives the window object and its HTTP client: the client's open connection is
// closed first, so that the server stops at once instead of waiting out the keep-alive time.
struct ServerHolder {
    ServerHolder(const std::string& user, const std::string& password) : server(user, password) {}
    TestServer server;
};

struct DownloadFixture : ServerHolder, FormFixture {
    explicit DownloadFixture(const std::string& user = "subscriber", const std::string& password = "s3cret");
    Form1& f;

    std::string data_dir() const { return install.root() + "CSVFiles" + kSep; }
    std::string base_path(const std::string& name) const { return data_dir() + "Base" + kSep + name; }
    // The server path of a file of the default data set.
    static std::string served(const std::string& name) { return "/corvanefiles/data/" + name; }

    // The log's lines without their time: context & " - " & message.
    std::vector<std::string> log_entries() const;
    bool logged(const std::string& context, const std::string& message) const;
    // True when any log line holds the text.
    bool log_holds(const std::string& text) const;

    // Writes the list records (issue name,symbol) and opens them for reading.
    std::string write_list(const std::vector<std::string>& records);
};

} // namespace corvane::test
