// Helpers of the demo data service's tests: a temporary directory, the files of a generated data
// set, and the fields of a row.
#pragma once

#include "tools/corvanefiles-server/data_set.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace corvane::demo::test {

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return m_path; }

  private:
    std::string m_path;
};

// Relative path to content of every file under DIR/corvanefiles.
std::map<std::string, std::string> data_set_files(const std::string& dir);
std::string slurp(const std::string& path);
// The lines of a CR LF file without their line ends; false in `well_ended` when a line ends
// otherwise or the last line has no end.
std::vector<std::string> crlf_lines(const std::string& content, bool* well_ended = nullptr);
std::vector<std::string> fields(const std::string& row);
long long number(const std::string& field);
// A price or percentage in hundredths.
long long hundredths(const std::string& field);

} // namespace corvane::demo::test
