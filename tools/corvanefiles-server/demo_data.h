// Generated demo data of the data service: per data set a master file, full composite statistics
// files per issue and period, update files per period and the system message file.
#pragma once

#include <map>
#include <string>

namespace corvane::demo {

// Server path (for example "/corvanefiles/data/Update-Daily.csv") to file content.
using DataSet = std::map<std::string, std::string>;

// rows: rows per full file; the update files hold each issue's last five rows, of which the first
// three are also the last rows of the full file, so that an update overlaps it.
DataSet make_demo_data(int rows = 40);

} // namespace corvane::demo
