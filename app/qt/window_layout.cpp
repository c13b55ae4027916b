// The compact layout of the window. The control table keeps the program's reference layout; the
// window takes it over and removes horizontal strips of room: a control below a strip moves up by
// the strip's height, a control that reaches across it is shortened by that much. A few controls
// get a place of their own first (two columns where a page was one long column).
#include "app/qt/window_layout.h"

#include <string_view>

namespace corvane {

namespace {

// A strip of room taken out of a page (frame empty) or out of one frame, at a top in the table's
// coordinates of that page or frame. A negative height puts room in.
struct Strip {
    int page;
    std::string_view frame;
    int at;
    int height;
};

constexpr Strip kStrips[] = {
    // Introduction and Step By Step Setup: the panes end above the lowest row, which comes into view.
    {0, "", 4000, 1170},
    {1, "", 4000, 1170},
    // General Settings: the two Yes/No frames share a row (below), the log frame and the buttons move up.
    {2, "", 6060, 1080},
    {2, "", 8460, -360},
    // The two "Exit" buttons without behaviour of General Settings and Download File Settings stay
    // in the lowest row, under the working ones (they are not shown).
    {2, "", 8900, 450},
    // Download File Settings: shorter issue lists.
    {3, "", 5000, 720},
    {3, "", 8900, 450},
    // Special Functions: the one-line note of the price files takes one line; the statistic frame
    // loses the room below its lowest row.
    {4, "Frame14", 500, 600},
    {4, "", 4380, 600},
    {4, "Frame17", 3880, 60},
    {4, "", 8460, 120},
    // Data Status: a shorter chart.
    {kDataStatusPage, "", 6000, 500},
    // Scheduled Runs: a shorter run history.
    {kScheduledRunsPage, "", 6000, 720},
    {kScheduledRunsPage, "HistoryFrame", 2000, 720},
};

struct OwnPlace {
    std::string_view name;
    Place place;
};

constexpr OwnPlace kOwnPlaces[] = {
    // The "Download Complete" and "System Messages" frames side by side, their notes narrower.
    {"Frame10", {120, 5040, 5535, 975}},
    {"Label16", {960, 240, 4455, 615}},
    {"Frame11", {5760, 5040, 5535, 975}},
    {"Label17", {960, 240, 4455, 615}},
    // The note of "Datafile Structure" takes three lines: the two options below it, and the frame,
    // make room for them.
    {"Frame19", {120, 600, 3015, 1455}},
    {"Label24", {120, 240, 2775, 615}},
    {"StatPeriodFileName", {120, 840, 2775, 255}},
    {"PeriodStatFilename", {120, 1080, 2775, 255}},
    // The download button leaves room for its Details button beside it.
    {"DownLoadButton", {120, 240, 4455, 615}},
};

} // namespace

Place window_place(const Control& control) {
    Place place = control.place();
    for (const OwnPlace& own : kOwnPlaces)
        if (own.name == control.name()) place = own.place;
    const int top = place.top;
    const int bottom = place.top + place.height;
    for (const Strip& strip : kStrips) {
        if (strip.page != control.page() || strip.frame != control.parent()) continue;
        if (top >= strip.at)
            place.top -= strip.height;
        else if (bottom > strip.at)
            place.height -= strip.height;
    }
    return place;
}

} // namespace corvane
