// Whole download runs against the test data server: captions and elapsed times, the forced full
// download, and unattended runs of a user list, "All Daily" and "All Periods" with the files they leave.
#include "tests/download/run_fixture.h"

#include "base/utf8_path.h"
#include "files/leftover_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using test::list_file;
using test::read_file;
using test::read_lines;
using test::run_heading;
using test::run_row;
using test::write_file;

// Runs downloads from start to end and compares the files they leave with what the served data
// should merge to. The fixture records the button's captions as they change, since a run
// overwrites its progress caption before the test can read it. serve_issue puts a full file on the
// server and appends newer rows to an update text, which the test serves itself once its issues
// are in; merged gives the result expected from the two. Interactive tests call
// DownLoadButton_Click, while unattended ones go through run_unattended, which expects the program
// to end.
struct RunFixture : test::ServedFormFixture {
    std::vector<std::string> captions;
    explicit RunFixture(const std::string& folder = {}) : test::ServedFormFixture(folder) {
        form->DownLoadButton.on_view_change = [this](Control& c) {
            // Repeated notices with an unchanged caption are dropped, so the list holds one entry
            // for each change.
            if (captions.empty() || captions.back() != c.caption()) captions.push_back(c.caption());
        };
        serve("CVCSV_System.txt", "-1\r\n\r\nexit\r\n");
    }
    // Serves the issue's full file (days 1 to 10) and adds its rows of days 9 to 13 to the update file.
    void serve_issue(const std::string& web_symbol, const std::string& period, std::string& update) {
        char code = period[0];
        std::string full = run_heading() + "\r\n";
        for (int day = 1; day <= 10; ++day)
            full += run_row(code, day) + "\r\n";
        serve(web_symbol + period + "-CompositeStats.csv", full);
        std::string key = web_symbol;
        // The key is padded to 15 characters and followed by a space, so the row starts at the
        // same column for each symbol: "SPY" gets 12 spaces of padding and its row begins at
        // offset 16.
        key.resize(15, ' ');
        // Days 9 and 10 are in the full file as well. The two files hold 10 + 5 = 15 rows, but the
        // merged file has 13, so a merge that kept both copies of a day would fail.
        for (int day = 9; day <= 13; ++day)
            update += key + " " + run_row(code, day) + "\r\n";
    }
    // One heading and 13 rows, each day once and in date order: 14 lines.
    static std::vector<std::string> merged(char code) {
        std::vector<std::string> lines{run_heading()};
        for (int day = 1; day <= 13; ++day)
            lines.push_back(run_row(code, day));
        return lines;
    }
    std::string master() const { return install.root() + "Masterfile2.csv"; }
};

TEST(DownloadRun, CaptionsAndElapsedTime) {
    struct Case {
        DateTime start, end;
        const char* elapsed;
    };
    // Up to 60 seconds the text counts seconds, above that minutes with two decimals: 61 / 60 =
    // 1.0167 gives "1.02". The fourth case crosses midnight and is again 61 seconds; the last
    // spans 23 hours, 23 * 60 = 1380 minutes, and needs the thousands separator.
    const Case cases[] = {
        {{2012, 11, 3, 21, 5, 7}, {2012, 11, 3, 21, 6, 7}, "60.00 Seconds"},
        {{2012, 11, 3, 21, 5, 7}, {2012, 11, 3, 21, 6, 8}, "1.02 Minutes"},
        {{2012, 11, 3, 9, 0, 0}, {2012, 11, 3, 9, 0, 45}, "45.00 Seconds"},
        {{2012, 11, 3, 23, 59, 30}, {2012, 11, 4, 0, 0, 31}, "1.02 Minutes"},
        {{2012, 11, 3, 1, 0, 0}, {2012, 11, 4, 0, 0, 0}, "1,380.00 Minutes"},
    };
    for (const Case& c : cases) {
        RunFixture f;
        f.tp.clock.set(c.start);
        // The clock jumps to the end time when the run handles events, so the start must have been
        // read before that and the end after it.
        f.tp.events.on_events = [&] { f.tp.clock.set(c.end); };
        std::string update;
        f.serve_issue("SPY", "Daily", update);
        f.serve("Update-Daily.csv", update);
        f.serve("Masterfile2.csv", "SPDR S&P 500 (SPY),SPY\r\n");
        write_file(f.master(), {"SPDR S&P 500 (SPY),SPY"});
        write_file(f.list_dir + "Download3.csv", list_file("eSignal", "1000", {"SPDR S&P 500 (SPY),SPY"}));
        f.form->DownloadList3_Click();
        ASSERT_EQ(f.form->ListNumber, "3");
        f.form->DownLoadButton_Click();

        std::string started = f.tp.formats.time_of_day(c.start);
        ASSERT_FALSE(f.captions.empty());
        // The final caption has replaced this one by now, so it is looked up among the recorded
        // captions.
        EXPECT_NE(std::find(f.captions.begin(), f.captions.end(),
                            "Updating Download List 3 ... (Started at " + started + ")"),
                  f.captions.end())
            << c.elapsed;
        EXPECT_EQ(f.form->DownLoadButton.caption(),
                  "Update Download List 3 Complete! ... (Elapsed time:  " + std::string(c.elapsed) + ")");
        EXPECT_TRUE(f.form->DownLoadButton.bold());
        EXPECT_EQ(f.form->DownloadProgressFrame.caption(), "Update Complete For List Download List 3");
        EXPECT_EQ(f.form->Label13.caption(), "Update progress is displayed here");
        EXPECT_EQ(f.form->ButtonBarFrame.caption(), "Select a Download List");
        EXPECT_FALSE(f.form->ProgressBar1.visible());
        // One issue in one period makes one step, so the bar's maximum and the issue counter are
        // both 1.
        EXPECT_EQ(f.form->ProgressBar1.max(), 1);
        EXPECT_EQ(f.form->IssueCounter, 1);
        // The completion pop-up carries the same elapsed text.
        ASSERT_EQ(f.tp.dialogs.boxes.size(), 1u);
        EXPECT_NE(f.tp.dialogs.boxes[0].text.find("\rElapsed Time = " + std::string(c.elapsed)),
                  std::string::npos);
        EXPECT_EQ(read_lines(f.data_dir + "Daily/SPY.csv"), RunFixture::merged('D'));
    }
}

TEST(DownloadRun, ForceFullAppliesToOneRunOfAFullList) {
    RunFixture f;
    std::string update;
    f.serve_issue("SPY", "Daily", update);
    f.serve("Update-Daily.csv", update);
    f.serve("Masterfile2.csv", "SPDR S&P 500 (SPY),SPY\r\n");
    write_file(f.master(), {"SPDR S&P 500 (SPY),SPY"});
    f.form->ListNumber = "6";
    f.form->VendorOther.set_value(true);
    f.form->DailyInterval.set_value(1);
    f.form->AllDailyForceFull.set_value(1);
    bool forced_during_run = false;
    // The tick is sampled whenever events are handled, because it is gone again once the run is
    // over.
    f.tp.events.on_events = [&] { forced_during_run |= f.form->ForceFullDownload.checked(); };
    f.form->DownLoadButton_Click();
    EXPECT_TRUE(forced_during_run);
    EXPECT_FALSE(f.form->ForceFullDownload.checked());
    EXPECT_NE(std::find(f.captions.begin(), f.captions.end(),
                        "Forcing a full download of 'All Daily' Periods ... (Started at 9:05:07 PM)"),
              f.captions.end());
    EXPECT_EQ(f.form->DownLoadButton.caption().rfind(
                  "Download 'All Daily' Periods Complete! ... (Elapsed time:  ", 0),
              0u);
    EXPECT_EQ(f.form->DownloadProgressFrame.caption(), "Download Complete For List 'All Daily' Periods");
    // The full file was fetched although a Base copy was there already.
    EXPECT_EQ(f.server.request_count("/corvanefiles/data/SPYDaily-CompositeStats.csv"), 1u);
    // With VendorOther the data file lies directly in the data directory under the server's name
    // for it; with an eSignal list it is Daily/SPY.csv.
    EXPECT_EQ(read_lines(f.data_dir + "SPYDaily-CompositeStats.csv"), RunFixture::merged('D'));
}

// An unattended start: the launcher's list number, the list button, the run and the program's end.
struct UnattendedCase {
    int list;
    const char* vendor_code;
    const char* flags;
};

// Starts AutomatedRuns with nothing but a list number. The program's end arrives as a ProgramEnded
// exception, which is caught here so that the window can still be examined afterwards; a normal
// return counts as a failure.
void run_unattended(RunFixture& f, int list) {
    f.form->RunListNumber = static_cast<std::int16_t>(list);
    bool ended = false;
    try {
        f.form->AutomatedRuns();
    } catch (const test::ProgramEnded&) {
        ended = true;
    }
    EXPECT_TRUE(ended);
}

TEST(UnattendedRun, UserListUpdatesItsIssuesForItsPeriods) {
    RunFixture f;
    std::string daily, weekly;
    f.serve_issue("DJ30", "Daily", daily);
    f.serve_issue("SPY", "Daily", daily);
    f.serve_issue("DJ30", "Weekly", weekly);
    f.serve_issue("SPY", "Weekly", weekly);
    f.serve("Update-Daily.csv", daily);
    f.serve("Update-Weekly.csv", weekly);
    const std::string master = "Dow Jones Industrials (INDU),$INDU\r\nSPDR S&P 500 (SPY),SPY\r\n";
    f.serve("Masterfile2.csv", master);
    write_file(f.master(), {"Dow Jones Industrials (INDU),$INDU", "SPDR S&P 500 (SPY),SPY"});
    // The flags "1100" ask for Daily and Weekly. The first issue goes by three names: $INDU in the
    // list, DJ30 on the server and ^DJI in the Yahoo data files.
    const auto list =
        list_file("Yahoo", "1100", {"Dow Jones Industrials (INDU),$INDU", "SPDR S&P 500 (SPY),SPY"});
    write_file(f.list_dir + "Download2.csv", list);
    for (int other : {1, 3, 4, 5})
        write_file(f.list_dir + "Download" + std::to_string(other) + ".csv", list_file("eSignal", "1000", {}));
    run_unattended(f, 2);

    EXPECT_EQ(read_lines(f.data_dir + "Daily/^DJI.csv"), RunFixture::merged('D'));
    EXPECT_EQ(read_lines(f.data_dir + "Daily/SPY.csv"), RunFixture::merged('D'));
    EXPECT_EQ(read_lines(f.data_dir + "Weekly/^DJI.csv"), RunFixture::merged('W'));
    EXPECT_EQ(read_lines(f.data_dir + "Weekly/SPY.csv"), RunFixture::merged('W'));
    EXPECT_FALSE(fs::exists(f.data_dir + "Monthly/SPY.csv"));
    // Monthly is off in the list's flags, so its update file must not even be requested. Daily is
    // requested once, although two issues take their rows from it.
    EXPECT_EQ(f.server.request_count("/corvanefiles/data/Update-Monthly.csv"), 0u);
    EXPECT_EQ(f.server.request_count("/corvanefiles/data/Update-Daily.csv"), 1u);
    // Two issues in two periods: 2 * 2 = 4.
    EXPECT_EQ(f.form->IssueCounter, 4);
    EXPECT_EQ(f.form->ProgressBar1.max(), 4);
    EXPECT_EQ(read_lines(f.list_dir + "Download2.csv"), list);
    EXPECT_EQ(read_file(f.master()), master);
    EXPECT_TRUE(fs::exists(f.install.program_dir() + "Feedlet.ini"));
    EXPECT_TRUE(fs::exists(f.data_dir + "Base/CVCSV_System.txt"));
    auto steps = f.log_steps();
    const std::vector<std::string> expected_order = {"Not Set - AutomatedRuns",
                                                     "Not Set - DownLoadButton_Click",
                                                     "Daily - SingleFileUpdate",
                                                     "Weekly - SingleFileUpdate",
                                                     " - CheckLists",
                                                     " - Make MetaStock Price Files",
                                                     " - Make MetaStock Price Files - Complete!",
                                                     " - Retrieve system messages",
                                                     " - Retrieve system messages - Complete!",
                                                     " - DownLoadButton_Click - Complete!"};
    // Each search starts where the last one ended, so the steps must come in this order, but
    // others may lie between them.
    auto at = steps.begin();
    for (const std::string& step : expected_order) {
        at = std::find(at, steps.end(), step);
        EXPECT_NE(at, steps.end()) << "missing or out of order: " << step;
        // Stops at the first gap; otherwise the later steps would be reported as missing too.
        if (at == steps.end()) break;
    }
    for (const std::string& step : steps)
        EXPECT_EQ(step.find("Error"), std::string::npos) << step;
    // The completion message is the sole dialog: the served system message file leads to none.
    ASSERT_EQ(f.tp.dialogs.boxes.size(), 1u);
    EXPECT_EQ(f.tp.dialogs.boxes[0].title, "CorvaneSync Download Complete");
    EXPECT_EQ(f.tp.dialogs.boxes[0].text.rfind("Update for Download List 2 completed on \r", 0), 0u);
}

TEST(UnattendedRun, AllDailyAndAllPeriodsRunTheMasterFile) {
    for (int list : {6, 7}) {
        RunFixture f;
        const std::vector<std::string> periods =
            list == 6 ? std::vector<std::string>{"Daily"}
                      : std::vector<std::string>{"Daily", "Weekly", "Monthly", "Quarterly"};
        for (const std::string& period : periods) {
            std::string update;
            f.serve_issue("NASDAQ", period, update);
            f.serve_issue("SP500", period, update);
            f.serve("Update-" + period + ".csv", update);
        }
        const std::string master = "Nasdaq Composite (COMPQ),$COMPQ\r\nS&P 500 Index (SPX),$SPX\r\n";
        f.serve("Masterfile2.csv", master);
        write_file(f.master(), {"Nasdaq Composite (COMPQ),$COMPQ", "S&P 500 Index (SPX),$SPX"});
        write_file(f.list_dir + "Download6.csv", list_file("eSignal", "1000", {}));
        write_file(f.list_dir + "Download7.csv", list_file("ORG", "1111", {}));
        run_unattended(f, list);

        if (list == 6) {
            EXPECT_EQ(read_lines(f.data_dir + "Daily/$COMPQ.csv"), RunFixture::merged('D'));
            EXPECT_EQ(read_lines(f.data_dir + "Daily/$SPX.csv"), RunFixture::merged('D'));
            EXPECT_EQ(f.form->IssueCounter, 2);
        } else {
            for (const std::string& period : periods) {
                bool quarterly = period == "Quarterly";
                EXPECT_EQ(read_lines(f.data_dir + "SP500" + period + "-CompositeStats.csv"),
                          RunFixture::merged(period[0]))
                    << period;
                // $COMPQ has no quarterly data and is passed over.
                EXPECT_EQ(fs::exists(f.data_dir + "NASDAQ" + period + "-CompositeStats.csv"), !quarterly)
                    << period;
            }
            // The server does offer this file, so a count of 0 means that the run left the issue
            // out and did not merely fail to get it.
            EXPECT_EQ(f.server.request_count("/corvanefiles/data/NASDAQQuarterly-CompositeStats.csv"), 0u);
            // Two issues in four periods make 8, less the quarterly $COMPQ: 7. The bar's maximum
            // leaves it out as well.
            EXPECT_EQ(f.form->IssueCounter, 7);
            EXPECT_EQ(f.form->ProgressBar1.max(), 7);
        }
        EXPECT_FALSE(f.form->ForceFullDownload.checked());
        EXPECT_EQ(f.form->ListNumber, std::to_string(list));
        EXPECT_TRUE(fs::exists(f.install.program_dir() + "Feedlet.ini"));
        // The line starts with the period name: list 7 ends on Quarterly, while list 6 has an
        // empty name by then.
        EXPECT_TRUE(
            f.logged((list == 7 ? "Quarterly" : "") + std::string(" - DownLoadButton_Click - Complete!")));
    }
}

// The names under the directory, each relative to it, "/" between folders.
std::vector<std::string> names_under(const fs::path& directory) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(directory)) {
        // The UTF-8 bytes are copied one by one into a plain string, which keeps names outside
        // ASCII whole; the generic form gives "/" as the separator on Windows too.
        const std::u8string name = entry.path().lexically_relative(directory).generic_u8string();
        names.emplace_back(name.begin(), name.end());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// An installation whose folder's name holds letters outside ASCII: an interactive run and then an
// unattended one put every file they make inside it, under the names they have elsewhere, and
// nothing beside it.
TEST(UnattendedRun, InstallationNamedOutsideAsciiKeepsItsFilesInIt) {
    // The name has a space, a letter of two UTF-8 bytes and a sign of three, so bytes taken for
    // another encoding would give a different name.
    const std::string folder = "Kurse ü €";
    RunFixture f(folder);
    // Checks the premise first: the installation lies in a folder of exactly this name, directly
    // in the temporary directory.
    ASSERT_EQ(f.install.root(), text_of(f.install.temp_directory()) + kSep + folder + kSep);
    std::string update;
    f.serve_issue("SPY", "Daily", update);
    f.serve_issue("DJ30", "Daily", update);
    f.serve("Update-Daily.csv", update);
    // The served master file names one issue more: the run's refresh copies it over the local one.
    const std::string master = "Dow Jones Industrials (INDU),$INDU\r\nSPDR S&P 500 (SPY),SPY\r\n";
    f.serve("Masterfile2.csv", master);
    write_file(f.master(), {"SPDR S&P 500 (SPY),SPY"});
    const auto list =
        list_file("Yahoo", "1000", {"Dow Jones Industrials (INDU),$INDU", "SPDR S&P 500 (SPY),SPY"});
    for (int k = 1; k <= 5; ++k)
        write_file(f.list_dir + "Download" + std::to_string(k) + ".csv",
                   k == 3 ? list : list_file("eSignal", "1000", {}));
    f.form->DownloadList3_Click();
    ASSERT_EQ(f.form->ListNumber, "3");
    f.form->DownLoadButton_Click();
    EXPECT_EQ(read_lines(f.data_dir + "Daily/SPY.csv"), RunFixture::merged('D'));
    EXPECT_EQ(read_lines(f.data_dir + "Daily/^DJI.csv"), RunFixture::merged('D'));
    // The second run merges the update file into the local files it finds there.
    run_unattended(f, 3);

    // The full file is fetched once over the two runs, while the update file is fetched in both.
    // Merging the same update rows a second time must leave the 13 days as they were, without
    // duplicates.
    EXPECT_EQ(f.server.request_count("/corvanefiles/data/SPYDaily-CompositeStats.csv"), 1u);
    EXPECT_EQ(f.server.request_count("/corvanefiles/data/Update-Daily.csv"), 2u);
    EXPECT_EQ(read_lines(f.data_dir + "Daily/SPY.csv"), RunFixture::merged('D'));
    EXPECT_EQ(read_lines(f.data_dir + "Daily/^DJI.csv"), RunFixture::merged('D'));
    EXPECT_EQ(read_file(f.master()), master);
    EXPECT_EQ(read_lines(f.list_dir + "Download3.csv"), list);
    for (const std::string& step : f.log_steps())
        EXPECT_EQ(step.find("Error"), std::string::npos) << step;
    EXPECT_TRUE(f.logged(" - DownLoadButton_Click - Complete!"));

    const std::vector<std::string> names = names_under(path_of(f.install.root()));
    for (const char* made : {"CSVFiles/Base/SPYDaily-CompositeStats.csv", "CSVFiles/Base/Update-Daily.csv",
                             "CSVFiles/Base/Masterfile2.csv", "CSVFiles/Daily/SPY.csv", "Feedlet/Feedlet.ini",
                             "Feedlet/LogFile.txt", "Feedlet/RunHistory.csv", "Masterfile2.csv"})
        EXPECT_NE(std::find(names.begin(), names.end(), made), names.end()) << made;
    // No temporary file may be left anywhere in the installation after the two runs.
    for (const std::string& name : names)
        EXPECT_FALSE(is_leftover_temp_name(text_of(path_of(name).filename()))) << name;
    // A path built with the wrong encoding could create a second folder next to the right one, so
    // the temporary directory may hold nothing but the installation.
    std::size_t beside = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(f.install.temp_directory()))
        beside += text_of(entry.path().filename()) != folder;
    EXPECT_EQ(beside, 0u) << "a file or folder beside " << folder;
}

} // namespace
} // namespace corvane
