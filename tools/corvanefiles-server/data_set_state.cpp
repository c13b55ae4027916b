// The generator's state file: one line per value group, doubles written so that they read back
// exactly.
#include "tools/corvanefiles-server/data_set_state.h"

#include "tools/corvanefiles-server/output_files.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace corvane::demo {

namespace {

// Writes the generator's progress as lines of space-separated words and reads it back. After the
// heading come the options, the first and last day, then each issue followed by its remembered
// rows, and a closing line. load_state depends on that order, because a row belongs to the issue
// read last. Values carry no names, so a field added or moved on the writing side needs the same
// change on the reading side. Any damage found raises an error instead of returning a partial
// state.
constexpr const char* kMagic = "corvanefiles-demo-state 1";

void put_span(std::string& out, const SpanTotals& s) {
    char buffer[512];
    // The buffer is ample: the flag and twelve 64-bit numbers of up to 20 characters, each after a
    // space, need at most 254.
    std::snprintf(buffer, sizeof buffer,
                  " %d %" PRId64 " %" PRId64 " %" PRId64 " %" PRId64 " %" PRId64 " %" PRId64 " %" PRId64
                  " %" PRId64 " %" PRId64 " %" PRId64 " %" PRId64 " %" PRId64,
                  s.open ? 1 : 0, s.days, s.open_px, s.high, s.low, s.eq_open, s.eq_high, s.eq_low,
                  s.total_volume, s.up_volume, s.down_volume, s.trade_volume, s.previous_close);
    out += buffer;
    for (std::int64_t m : s.most)
        out += " " + std::to_string(m);
}

// Must read the fields in the order put_span writes them. Failures are not tested here; the stream
// stays failed and load_state notices at the end of the line.
void get_span(std::istringstream& in, SpanTotals& s) {
    int open = 0;
    in >> open >> s.days >> s.open_px >> s.high >> s.low >> s.eq_open >> s.eq_high >> s.eq_low >>
        s.total_volume >> s.up_volume >> s.down_volume >> s.trade_volume >> s.previous_close;
    for (std::int64_t& m : s.most)
        in >> m;
    s.open = open != 0;
}

} // namespace

void save_state(const std::string& path, const DataSetState& state) {
    std::string out = std::string(kMagic) + "\n";
    const GenerateOptions& o = state.options;
    out += "options " + std::to_string(o.issues) + " " + std::to_string(o.since_year) + " " +
           std::to_string(o.seed) + " " + std::to_string(o.until_date) + "\n";
    out += "days " + std::to_string(state.first_day) + " " + std::to_string(state.last_day) + "\n";
    char buffer[64];
    for (std::size_t i = 0; i < state.issues.size(); ++i) {
        const IssueProgress& p = state.issues[i];
        out += "issue " + std::to_string(i) + " " + std::to_string(p.files_day) + " " +
               std::to_string(p.market.close) + " " + std::to_string(p.market.eq_close) + " " +
               std::to_string(p.market.ad_line);
        for (double a : p.market.average) {
            // Seventeen significant digits identify a double exactly: 0.1 is written as
            // 0.10000000000000001 and reads back as the same value.
            std::snprintf(buffer, sizeof buffer, " %.17g", a);
            out += buffer;
        }
        for (const SpanTotals& s : p.market.spans)
            put_span(out, s);
        out += "\n";
        for (int period = 0; period < 4; ++period)
            for (const std::string& row : p.latest[period])
                out += "row " + std::to_string(period) + " " + row + "\n";
    }
    // Lets load_state tell a complete file from one cut off between two lines.
    out += "end\n";
    write_file_atomically(path, out);
}

DataSetState load_state(const std::string& path) {
    std::istringstream file(read_file(path));
    // Only builds the exception; each caller throws it.
    auto damaged = [&](const std::string& why) {
        return std::runtime_error("the state file " + path + " is damaged (" + why +
                                  "); generate the data set anew");
    };
    std::string line;
    if (!std::getline(file, line) || line != kMagic) throw damaged("no heading");
    DataSetState state;
    bool ended = false;
    while (std::getline(file, line)) {
        std::istringstream in(line);
        std::string word;
        in >> word;
        if (word == "options") {
            in >> state.options.issues >> state.options.since_year >> state.options.seed >>
                state.options.until_date;
        } else if (word == "days") {
            in >> state.first_day >> state.last_day;
        } else if (word == "issue") {
            std::size_t index = 0;
            IssueProgress p;
            in >> index >> p.files_day >> p.market.close >> p.market.eq_close >> p.market.ad_line;
            for (double& a : p.market.average) {
                std::string text;
                in >> text;
                a = std::strtod(text.c_str(), nullptr);
            }
            for (SpanTotals& s : p.market.spans)
                get_span(in, s);
            // Issues must appear as 0, 1, 2 and so on, since their place in the vector is what
            // pairs them with the issue table.
            if (index != state.issues.size())
                throw damaged("issue " + std::to_string(index) + " out of order");
            state.issues.push_back(std::move(p));
        } else if (word == "row") {
            int period = -1;
            in >> period;
            // Skips the one space after the period, so that getline takes the row exactly as
            // saved, including any spaces of its own.
            in.get();
            std::string row;
            std::getline(in, row);
            // Checked before the row is stored, because back() needs an issue and the period
            // indexes an array of four.
            if (state.issues.empty() || period < 0 || period > 3) throw damaged("a row without its issue");
            state.issues.back().latest[period].push_back(row);
        } else if (word == "end") {
            ended = true;
            break;
        } else {
            throw damaged("unknown line");
        }
        // One test covers the whole line: once an extraction fails, the later ones on the same
        // stream fail too.
        if (in.fail()) throw damaged("a line that does not read: " + line.substr(0, 40));
    }
    // The issue count is compared as well, so a file whose closing line is present but which lacks
    // issues is still refused.
    if (!ended || static_cast<int>(state.issues.size()) != state.options.issues) throw damaged("cut short");
    return state;
}

} // namespace corvane::demo
