// One period's pass over a download list: records, quarterly skip, file names per vendor, refused
// names, captions and progress, forced downloads, and errors that end the pass.
#include "download/update_rows.h"
#include "base/utf8_path.h"
#include "tests/download/download_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace corvane {
namespace {

using test::data_lines;
using test::data_row;
using test::DownloadFixture;
using test::update_line;

// Serves each issue's full file (days 1 to 10) and writes the period's update file (days 10 and 11).
void serve_issues(DownloadFixture& fx, const std::string& period,
                  const std::vector<std::string>& web_symbols) {
    // Day 10 stands in both the full file and the update, and day 11 in the update alone. A merge
    // that keeps each day once therefore gives days 1 to 11, which the tests expect in the local
    // files.
    std::vector<std::string> update;
    for (const std::string& web : web_symbols) {
        // The key is the web symbol, not the one in the download list: a record with $SPX needs
        // "SP500" here, or its full file is missing on the server.
        fx.server.put(DownloadFixture::served(web + period + "-CompositeStats.csv"), test::data_file(1, 10));
        update.push_back(update_line(web, data_row(10)));
        update.push_back(update_line(web, data_row(11)));
    }
    // The update file is put straight into the Base directory and is not served, so the tests can
    // expect the server's request list to hold full files alone.
    test::write_file(fx.base_path("Update-" + period + ".csv"), update);
}

// An error that ends the pass comes through to the caller. The total is the figure after "of" in
// the captions; it need not match the number of records, and the tests leave it at 40 with one to
// four of them.
void run_pass(DownloadFixture& fx, const std::vector<std::string>& records, std::int16_t total = 40) {
    FieldReader list(fx.write_list(records));
    fx.f.SingleFileUpdate(list, total);
}

// All four options are set on every call, so one chosen earlier is cleared. A name that matches
// none of them would leave no vendor chosen.
void choose_vendor(Form1& f, const std::string& vendor) {
    f.VendoreSignal.set_value(vendor == "eSignal");
    f.VendorReuters.set_value(vendor == "Reuters");
    f.VendorYahoo.set_value(vendor == "Yahoo");
    f.VendorOther.set_value(vendor == "Other");
}

// The same four records go through a Quarterly and a Daily pass. An issue skipped for the quarter
// leaves no trace: no count in IssueCounter, no local file, no log line and no request. A refused
// issue differs, as it is still counted.
TEST(SingleFileUpdate, QuarterlyPassSkipsTheIssuesWithoutQuarterlyData) {
    // The spaces around $SPX are deliberate: they must reach neither the file name nor the log
    // line, which are checked below without them.
    const std::vector<std::string> records{"NYSE Composite,$NYA", "S&P 500 Index (SPX), $SPX ",
                                           "AMEX Composite,$XAX", "Nasdaq Composite,$COMPQ"};
    struct Case {
        const char* period;
        int handled;
        std::vector<std::string> local_files;
    };
    const Case cases[] = {
        {"Quarterly", 1, {"$SPX.csv"}},
        {"Daily", 4, {"$COMPQ.csv", "$NYA.csv", "$SPX.csv", "$XAX.csv"}},
    };
    for (const Case& c : cases) {
        DownloadFixture fx;
        fx.f.PeriodName = c.period;
        // All four issues are served in both periods, so a file absent after the Quarterly pass
        // means a skip and not a failed fetch.
        serve_issues(fx, c.period, {"NYSE", "SP500", "AMEX", "NASDAQ"});
        run_pass(fx, records);
        EXPECT_EQ(fx.f.IssueCounter, c.handled) << c.period;
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(fx.data_dir() + c.period))
            files.push_back(text_of(entry.path().filename()));
        // A directory iterator gives its entries in no specified order, so the names are sorted to
        // match the expected lists, which are written in sorted order.
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, c.local_files) << c.period;
        EXPECT_EQ(test::read_lines(fx.data_dir() + c.period + "/$SPX.csv"), data_lines(1, 11)) << c.period;
        EXPECT_TRUE(fx.logged("", "Downloading $SPX - S&P 500 Index (SPX)")) << c.period;
        // The expected value is itself a condition: the line for $NYA must be there in the Daily
        // case, where four issues are handled, and absent in the Quarterly one.
        EXPECT_EQ(fx.log_holds("Downloading $NYA"), c.handled == 4) << c.period;
        EXPECT_EQ(fx.server.request_count(
                      DownloadFixture::served("NYSE" + std::string(c.period) + "-CompositeStats.csv")),
                  c.handled == 4 ? 1u : 0u);
    }
}

// The vendor decides the local name alone. eSignal keeps the list's symbol, while Reuters and
// Yahoo have names of their own for an index: $SOX becomes _SOXX for one and ^SOX for the other.
// Other keeps the server's file name and puts the file directly in the data directory, without a
// period's subdirectory.
TEST(SingleFileUpdate, NamesTheLocalFileAfterTheVendor) {
    struct Case {
        const char* vendor;
        const char* period;
        const char* symbol;
        const char* web;
        const char* local; // under the data directory
    };
    const Case cases[] = {
        {"eSignal", "Daily", "$INDU", "DJ30", "Daily/$INDU.csv"},
        {"Reuters", "Daily", "$INDU", "DJ30", "Daily/_DJI.csv"},
        {"Yahoo", "Daily", "$INDU", "DJ30", "Daily/^DJI.csv"},
        {"Other", "Daily", "$INDU", "DJ30", "DJ30Daily-CompositeStats.csv"},
        {"Reuters", "Weekly", "$SOX", "SOX", "Weekly/_SOXX.csv"},
        {"Yahoo", "Weekly", "$SOX", "SOX", "Weekly/^SOX.csv"},
        {"eSignal", "Monthly", "$COMPQ", "NASDAQ", "Monthly/$COMPQ.csv"},
        {"Reuters", "Quarterly", "$TRAN", "TRAN", "Quarterly/_DJT.csv"},
        {"Yahoo", "Daily", "SPY", "SPY", "Daily/SPY.csv"},
        {"Other", "Monthly", "SPY", "SPY", "SPYMonthly-CompositeStats.csv"},
    };
    for (const Case& c : cases) {
        DownloadFixture fx;
        choose_vendor(fx.f, c.vendor);
        fx.f.PeriodName = c.period;
        serve_issues(fx, c.period, {c.web});
        run_pass(fx, {std::string("Issue,") + c.symbol});
        // The name on the server and of the Base copy comes from the web symbol and the period,
        // whatever the vendor: $INDU, Daily gives DJ30Daily-CompositeStats.csv in all four vendor
        // cases.
        std::string full = std::string(c.web) + c.period + "-CompositeStats.csv";
        std::string what = std::string(c.vendor) + " " + c.symbol + " " + c.period;
        EXPECT_EQ(fx.f.ServerStatsFileName, full) << what;
        EXPECT_EQ(fx.f.BaseFileName, full) << what;
        // DataFileName holds no directory, so the period's part of the expected path is taken off
        // before comparing.
        EXPECT_EQ(fx.f.DataFileName, std::filesystem::path(c.local).filename().string()) << what;
        EXPECT_EQ(fx.server.requests(), std::vector<std::string>{DownloadFixture::served(full)}) << what;
        // The update rows go into the local file; the Base copy stays as it was fetched, ending at
        // day 10.
        EXPECT_EQ(test::read_lines(fx.base_path(full)), data_lines(1, 10)) << what;
        EXPECT_EQ(test::read_lines(fx.data_dir() + c.local), data_lines(1, 11)) << what;
    }
}

// The symbols hold path separators, a drive colon, a parent directory, a quote, a percent sign or
// control characters. They are spread over the four vendors, because each builds its local name in
// its own way.
TEST(SetDataFileNames, RefusesSymbolsThatWouldLeaveTheDataDirectory) {
    struct Case {
        std::string symbol;
        const char* vendor;
    };
    const Case cases[] = {
        {"$../../etc", "eSignal"}, {"a/b", "Other"},    {"$a\\b", "Reuters"},
        {"C:evil", "Yahoo"},       {"..", "Other"},     {"q\"x", "eSignal"},
        {"50%", "eSignal"},        {"tab\tx", "Other"}, {"nl\nx", "Yahoo"},
    };
    for (const Case& c : cases) {
        DownloadFixture fx;
        choose_vendor(fx.f, c.vendor);
        // The symbol and its web form are set by hand, since SetDataFileNames is called here
        // without a pass that reads them from a list.
        fx.f.IssueSymbol = c.symbol;
        fx.f.WebSymbolCorrection(c.symbol);
        EXPECT_FALSE(fx.f.SetDataFileNames()) << c.symbol;
        // A refusal must leave all three names empty, so that no half-built name is there to be
        // requested or opened.
        EXPECT_EQ(fx.f.ServerStatsFileName, "") << c.symbol;
        EXPECT_EQ(fx.f.BaseFileName, "") << c.symbol;
        EXPECT_EQ(fx.f.DataFileName, "") << c.symbol;
    }
}

// Three refused records come before a good one. A refusal is not an error that ends the pass, and
// it causes no request and no file.
TEST(SingleFileUpdate, PassesOverRefusedIssuesAndGoesOnWithTheNext) {
    DownloadFixture fx;
    serve_issues(fx, "Daily", {"SP500"});
    run_pass(fx, {"Up,$../../x", "Slash,a/b", "Percent,50%", "S&P 500,$SPX"});
    // Refused issues still count in the run's position.
    EXPECT_EQ(fx.f.IssueCounter, 4);
    EXPECT_EQ(fx.server.requests(),
              std::vector<std::string>{DownloadFixture::served("SP500Daily-CompositeStats.csv")});
    EXPECT_EQ(test::read_lines(fx.data_dir() + "Daily/$SPX.csv"), data_lines(1, 11));
    // The distance to the end iterator is the number of entries: $SPX.csv is the one file in the
    // directory.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(fx.data_dir() + "Daily"),
                            std::filesystem::directory_iterator()),
              1);
    EXPECT_FALSE(std::filesystem::exists(fx.install.path("x")));
    // The caption gives the good issue position 4, not 1, because the three refused ones before it
    // were counted.
    EXPECT_EQ(fx.f.DownLoadButton.caption(),
              "Daily Data - Now Updating Datafile 4 of 40 Total Datafiles On List "
              "Download List 2");
}

// IssueCounter runs on from its value before the pass: starting at 12, two issues are shown as 13
// and 14. Lists 6 and 7 have captions of their own, and a forced download changes the wording from
// updating to downloading.
TEST(SingleFileUpdate, CaptionsProgressAndPausesFollowEachIssue) {
    struct Case {
        int force;
        const char* list_number;
        std::int16_t counter_before;
        std::vector<std::string> captions;
        std::size_t full_requests; // per issue
    };
    const Case cases[] = {
        {0,
         "2",
         0,
         {"Daily Data - Now Updating Datafile 1 of 40 Total Datafiles On List Download List 2",
          "Daily Data - Now Updating Datafile 2 of 40 Total Datafiles On List Download List 2"},
         0},
        {1,
         "2",
         0,
         {"Daily Data - Now Downloading Full Datafile 1 of 40 Total Datafiles On List Download List 2",
          "Daily Data - Now Downloading Full Datafile 2 of 40 Total Datafiles On List Download List 2"},
         1},
        {1,
         "7",
         12,
         {"Daily Data - Now Downloading Full Datafile 13 of 40 Total Datafiles On List 'All Periods'",
          "Daily Data - Now Downloading Full Datafile 14 of 40 Total Datafiles On List 'All Periods'"},
         1},
        {0,
         "6",
         38,
         {"Daily Data - Now Updating Datafile 39 of 40 Total Datafiles On List 'All Daily' Periods",
          "Daily Data - Now Updating Datafile 40 of 40 Total Datafiles On List 'All Daily' Periods"},
         0},
    };
    for (const Case& c : cases) {
        DownloadFixture fx;
        serve_issues(fx, "Daily", {"SP500", "DJ30"});
        // The Base copies are there already: only a forced download fetches them.
        test::write_file(fx.base_path("SP500Daily-CompositeStats.csv"), data_lines(1, 10));
        test::write_file(fx.base_path("DJ30Daily-CompositeStats.csv"), data_lines(1, 10));
        fx.f.ForceFullDownload.set_value(c.force);
        fx.f.ListNumber = c.list_number;
        fx.f.IssueCounter = c.counter_before;
        std::vector<std::string> captions;
        std::vector<int> progress;
        // The hooks are set after the preparations, so they record what the pass itself changes.
        // Comparing the whole vectors also catches a caption or progress step too many.
        fx.f.DownLoadButton.on_view_change = [&](Control& button) { captions.push_back(button.caption()); };
        fx.f.ProgressBar1.on_view_change = [&](Control&) { progress.push_back(fx.f.ProgressBar1.value()); };
        double clock_before = fx.tp.clock.monotonic_seconds();

        run_pass(fx, {"S&P 500,$SPX", "Dow Jones Industrials,$INDU"});

        EXPECT_EQ(captions, c.captions) << c.list_number;
        // The progress bar takes the position in the run as its value, not a percentage.
        EXPECT_EQ(progress, (std::vector<int>{c.counter_before + 1, c.counter_before + 2})) << c.list_number;
        EXPECT_EQ(fx.f.Frame2.caption(), "Datafile Update Started at 9:05:07 AM");
        EXPECT_EQ(fx.server.request_count(DownloadFixture::served("SP500Daily-CompositeStats.csv")),
                  c.full_requests);
        EXPECT_EQ(fx.server.request_count(DownloadFixture::served("DJ30Daily-CompositeStats.csv")),
                  c.full_requests);
        // GetFileCount is expected to hold the last issue's fetches, not the sum of the pass: a
        // forced pass fetches two files in all and still leaves it at 1.
        EXPECT_EQ(fx.f.GetFileCount, static_cast<std::int16_t>(c.full_requests));
        EXPECT_EQ(test::read_lines(fx.data_dir() + "Daily/$INDU.csv"), data_lines(1, 11));
        // 0.1 s at the start, 0.0025 s before each issue.
        EXPECT_NEAR(fx.tp.clock.monotonic_seconds() - clock_before, 0.105, 1e-6);
        EXPECT_TRUE(fx.logged("Daily", "SingleFileUpdate"));
    }
}

// An empty Base copy counts as a missing one. In the table nullopt means that no file is written,
// while an empty string writes a file of no length.
TEST(CheckForDataFile, FetchesAMissingOrEmptyBaseCopyOnly) {
    struct Case {
        const char* what;
        std::optional<std::string> base_before;
        std::size_t requests;
    };
    // The copy already present ends at day 3 and the served file at day 10, so the content shows
    // which of the two is there afterwards.
    const Case cases[] = {
        {"missing", std::nullopt, 1},
        {"empty", std::string(""), 1},
        {"present", test::data_file(1, 3), 0},
    };
    for (const Case& c : cases) {
        DownloadFixture fx;
        const std::string full = "SP500Daily-CompositeStats.csv";
        fx.server.put(DownloadFixture::served(full), test::data_file(1, 10));
        if (c.base_before) test::write_raw(fx.base_path(full), *c.base_before);
        fx.f.IssueSymbol = "$SPX";
        fx.f.WebSymbolCorrection("$SPX");
        // CheckForDataFile works with the names set here, so the call must come first and succeed;
        // otherwise the rest of the case would mean nothing.
        ASSERT_TRUE(fx.f.SetDataFileNames());
        fx.f.CheckForDataFile();
        EXPECT_EQ(fx.server.request_count(DownloadFixture::served(full)), c.requests) << c.what;
        EXPECT_EQ(test::read_file(fx.base_path(full)),
                  c.base_before && c.requests == 0 ? *c.base_before : test::data_file(1, 10))
            << c.what;
        EXPECT_TRUE(fx.logged("Daily", "CheckForDataFile")) << c.what;
    }
}

// A failure within one issue is recorded in Outcome and does not leave the pass, unlike a broken
// list record, which ends it.
TEST(SingleFileUpdate, AnIssuesFailureIsCountedAndThePassGoesOn) {
    struct Case {
        const char* what;
        int force;
        std::string first_symbol;
        const char* in_failure;
    };
    // The first issue fails (its full file is missing on the server and there is no Base copy, or
    // its symbol is too long for a file name); the second is updated all the same.
    const Case cases[] = {
        {"missing Base copy cannot be fetched", 0, "$NDX", "Error Number  35755 - The data server answered HTTP status 404"},
        {"forced download fails", 1, "$NDX", "Error Number  35755"},
        {"symbol too long for a file name", 0, "$" + std::string(300, 'L'), "Error Number  75"},
    };
    for (const Case& c : cases) {
        DownloadFixture fx;
        // Only SP500 is served, so the request for the full file of $NDX gets status 404.
        serve_issues(fx, "Daily", {"SP500"});
        fx.f.ForceFullDownload.set_value(c.force);
        run_pass(fx, {"First," + c.first_symbol, "S&P 500,$SPX"});
        EXPECT_EQ(fx.f.IssueCounter, 2) << c.what;
        // One request is right in the forced case too: the missing Base copy must not cause a
        // second fetch beside the forced one.
        EXPECT_EQ(fx.server.request_count(DownloadFixture::served("SP500Daily-CompositeStats.csv")), 1u) << c.what;
        EXPECT_TRUE(file_exists(fx.data_dir() + "Daily/$SPX.csv")) << c.what;
        EXPECT_EQ(fx.f.Outcome.FilesUpdated, 1) << c.what;
        ASSERT_EQ(fx.f.Outcome.FilesFailed, 1) << c.what;
        ASSERT_EQ(fx.f.Outcome.Failures.size(), 1u) << c.what;
        EXPECT_NE(fx.f.Outcome.Failures[0].find(c.in_failure), std::string::npos) << fx.f.Outcome.Failures[0];
        // A result of 0 from rfind with position 0 means that the text starts with this prefix.
        // Ten characters of the symbol are compared, which is all of $NDX and the beginning of the
        // very long one.
        EXPECT_EQ(fx.f.Outcome.Failures[0].rfind("Daily - SingleFileUpdate - " + c.first_symbol.substr(0, 10), 0), 0u)
            << fx.f.Outcome.Failures[0];
    }
}

// The last record has a name but no symbol, so reading the symbol runs past the end of the list.
// That error comes out of the pass instead of being counted as an issue's failure.
TEST(SingleFileUpdate, RecordWithoutSymbolEndsThePass) {
    DownloadFixture fx;
    serve_issues(fx, "Daily", {"SP500"});
    try {
        run_pass(fx, {"S&P 500,$SPX", "Lonely"});
        ADD_FAILURE() << "no error";
    } catch (const AppError& e) {
        EXPECT_EQ(e.number(), err::InputPastEnd) << e.description();
    }
    // The count stays at 1: the good issue was handled, and the incomplete record ended the pass
    // before it was counted.
    EXPECT_EQ(fx.f.IssueCounter, 1);
}

} // namespace
} // namespace corvane
