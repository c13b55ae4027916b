// What the generator keeps between runs: the options a data set was made with, its last day, and
// per issue the market state, the last day its full files reach and its latest rows per period.
#pragma once

#include "tools/corvanefiles-server/data_set.h"
#include "tools/corvanefiles-server/market_model.h"

#include <array>
#include <deque>
#include <string>
#include <vector>

namespace corvane::demo {

// An issue's rows kept for the update files: the last five of each period, oldest first.
using LatestRows = std::array<std::deque<std::string>, 4>;
constexpr std::size_t kUpdateRows = 5;

struct IssueProgress {
    IssueState market;
    DayNumber files_day = 0; // the last day that the issue's full files hold
    LatestRows latest;
};

struct DataSetState {
    GenerateOptions options;
    DayNumber first_day = 0, last_day = 0;
    std::vector<IssueProgress> issues;
};

void save_state(const std::string& path, const DataSetState& state);
// Raises std::runtime_error for a missing or damaged file.
DataSetState load_state(const std::string& path);

} // namespace corvane::demo
