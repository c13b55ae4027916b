// A generated data set on disk: the three data-set folders with master files, full composite
// statistics files, update files and system message files, made anew or moved on by one trading day.
#pragma once

#include "tools/corvanefiles-server/calendar.h"

#include <cstdint>
#include <string>

namespace corvane::demo {

struct GenerateOptions {
    int issues = 100;
    int since_year = 2018;
    std::uint64_t seed = 1;
    // The last trading day on or before this date is the data set's last day. A fixed default
    // keeps a seed's data set the same whatever day it is made on.
    int until_date = 20261218;
};

// Writes DIR/corvanefiles/{data,DataAll,DataUS}/ and the state file DIR/.corvanefiles-state,
// replacing an earlier data set in DIR. Raises std::runtime_error on failure.
void generate_data_set(const std::string& dir, const GenerateOptions& options);

struct AdvanceResult {
    DayNumber day = 0; // the trading day added
    int lagging = 0;   // issues whose full files were left behind
    int rebuilt = 0;   // issues whose full files were behind and were written whole
};

// Adds the next trading day to every issue: its daily row and the week, month and quarter rows
// the day closes go into the full files (except those of `lagging` issues, the last ones of the
// standard set, which stay as they are) and every update file is written anew. Full files left
// behind by an earlier call are brought up to date whole.
AdvanceResult advance_data_set(const std::string& dir, int lagging);

// Where the generator keeps what advance_data_set needs (not served: the server refuses names
// that begin with a dot).
std::string state_file_path(const std::string& dir);

} // namespace corvane::demo
