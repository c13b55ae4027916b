// Download runs against a server that fails the way real ones do: each fault stays with the file it
// hits, every other file of the installation is byte-identical to what a good run leaves, and the
// run reports what failed.
#include "tests/download/run_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using test::list_file;
using test::read_file;
using test::run_full_file;
using test::run_heading;
using test::run_row;
using test::TestServer;
using test::write_file;

// Every file of the installation with its content, the log and the run history aside (they record
// the run itself).
using Snapshot = std::map<std::string, std::string>;
Snapshot snapshot(const std::string& root) {
    Snapshot files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        std::string relative = fs::relative(entry.path(), root).generic_string();
        if (relative == "Feedlet/LogFile.txt" || relative == "Feedlet/RunHistory.csv" ||
            relative.rfind("Feedlet/RunHistory/", 0) == 0)
            continue;
        files[relative] = read_file(entry.path().string());
    }
    return files;
}

std::set<std::string> changed(const Snapshot& before, const Snapshot& after) {
    std::set<std::string> names;
    for (const auto& [name, content] : before) {
        auto it = after.find(name);
        if (it == after.end() || it->second != content) names.insert(name);
    }
    for (const auto& [name, content] : after)
        if (!before.count(name)) names.insert(name);
    return names;
}

// List 1 with four issues, Daily, eSignal. A first run brings every file up to date; the server then
// moves on by a day (its full files end on day `day`, its update rows run to day + 2).
struct FaultRun : test::ServedFormFixture {
    const std::vector<std::string> symbols{"AAA", "BBB", "CCC", "DDD"};
    int day = 10;

    FaultRun() {
        std::string master;
        for (const std::string& s : symbols)
            master += "Issue " + s + "," + s + "\r\n";
        serve("Masterfile2.csv", master);
        serve("CVCSV_System.txt", "0\r\n\r\nWelcome\r\nexit\r\n");
        write_file(install.root() + "Masterfile2.csv",
                   {"Issue AAA,AAA", "Issue BBB,BBB", "Issue CCC,CCC", "Issue DDD,DDD"});
        std::vector<std::string> issues;
        for (const std::string& s : symbols)
            issues.push_back("Issue " + s + "," + s);
        write_file(list_dir + "Download1.csv", list_file("eSignal", "1000", issues));
        for (int k = 2; k <= 5; ++k)
            write_file(list_dir + "Download" + std::to_string(k) + ".csv", list_file("eSignal", "1000", {}));
        form->GenerateLogFile.set_value(0);
        without_end_messages();
        serve_day();
        form->DownloadList1_Click();
        form->DownLoadButton_Click();
    }
    void serve_day() {
        std::string update;
        for (const std::string& s : symbols) {
            serve(s + "Daily-CompositeStats.csv", run_full_file(day));
            std::string key = s;
            key.resize(15, ' ');
            for (int d = day - 2; d <= day + 2; ++d)
                update += key + " " + run_row('D', d) + "\r\n";
        }
        serve("Update-Daily.csv", update);
    }
    void next_day() {
        ++day;
        serve_day();
    }
    std::string local(const std::string& s) const { return data_dir + "Daily/" + s + ".csv"; }
    std::string base(const std::string& name) const { return data_dir + "Base/" + name; }
    static std::string merged(int last_day) {
        std::string merged = run_heading() + "\r\n";
        for (int d = 1; d <= last_day; ++d)
            merged += run_row('D', d) + "\r\n";
        return merged;
    }
};

int run_unattended(FaultRun& f, std::vector<std::string>& console);

std::set<std::string> all_updated(const std::vector<std::string>& symbols, bool forced) {
    std::set<std::string> names{"CSVFiles/Base/Update-Daily.csv"};
    for (const std::string& s : symbols) {
        names.insert("CSVFiles/Daily/" + s + ".csv");
        if (forced) names.insert("CSVFiles/Base/" + s + "Daily-CompositeStats.csv");
    }
    return names;
}

TEST(RobustRun, EachFaultStaysWithItsFileAndIsCounted) {
    const std::string bbb = "/corvanefiles/data/BBBDaily-CompositeStats.csv";
    struct Case {
        const char* what;
        std::function<void(FaultRun&)> fault;
        const char* in_failure;
        std::string reason; // the plain-word line that follows the count ("@" stands for host:port)
    };
    const std::string damaged = "1 file arrived cut off or damaged from the data server and was not used: BBB.";
    const Case cases[] = {
        {"cut body without a length header",
         [&](FaultRun& f) {
             f.server.set_rule(bbb, {TestServer::Behaviour::Unframed, 200, 0, 3000});
         },
         "cut off", damaged},
        {"HTML page with status 200",
         [&](FaultRun& f) { f.server.put(bbb, "<html><body>Maintenance</body></html>\r\n"); }, "unusable",
         damaged},
        {"empty body with status 200", [&](FaultRun& f) { f.server.put(bbb, ""); }, "empty", damaged},
        {"a heading and one garbage row",
         [&](FaultRun& f) { f.server.put(bbb, run_heading() + "\r\nD,garbage\r\n"); },
         "line 2 holds 2 fields",
         damaged},
        {"401",
         [&](FaultRun& f) {
             f.server.set_rule(bbb, {TestServer::Behaviour::Status, 401, 0});
         },
         "status 401",
         "The data server refused the login (HTTP 401). Check the user name and password on General Settings."},
        {"404", [&](FaultRun& f) { f.server.remove(bbb); }, "status 404",
         "1 issue was not found on the data server (HTTP 404): BBB."},
        {"500",
         [&](FaultRun& f) {
             f.server.set_rule(bbb, {TestServer::Behaviour::Status, 500, 0});
         },
         "status 500", "The data server answered HTTP 500 for BBB."},
        {"time-out",
         [&](FaultRun& f) {
             f.form->RequestTimeoutSeconds = 1;
             f.server.set_rule(bbb, {TestServer::Behaviour::Stall, 200, 2.5});
         },
         "timed out", "The data server at @ did not answer in time."},
    };
    for (const Case& c : cases) {
        FaultRun f;
        f.next_day();
        c.fault(f);
        // A forced full download fetches every full file, the faulty one in the middle of the list.
        f.form->ForceFullDownload.set_value(1);
        const Snapshot before = snapshot(f.install.root());
        f.form->DownLoadButton_Click();
        std::set<std::string> expected = all_updated(f.symbols, true);
        expected.erase("CSVFiles/Daily/BBB.csv");
        expected.erase("CSVFiles/Base/BBBDaily-CompositeStats.csv");
        EXPECT_EQ(changed(before, snapshot(f.install.root())), expected) << c.what;
        for (const char* s : {"AAA", "CCC", "DDD"})
            EXPECT_EQ(read_file(f.local(s)), FaultRun::merged(f.day + 2)) << c.what << " " << s;
        EXPECT_EQ(f.form->Outcome.FilesUpdated, 3) << c.what;
        ASSERT_EQ(f.form->Outcome.Failures.size(), 1u) << c.what;
        EXPECT_NE(f.form->Outcome.Failures[0].find(c.in_failure), std::string::npos)
            << f.form->Outcome.Failures[0];
        // The run tells the truth in its caption and its completion pop-up too, and says why.
        // The file left as it was ends a day early, and is named for that as well.
        std::string reason = c.reason;
        if (reason.find('@') != std::string::npos) reason.replace(reason.find('@'), 1, f.server.address());
        const std::string caption = f.form->DownLoadButton.caption();
        EXPECT_EQ(caption.substr(0, caption.find(" ... (Elapsed time:  ")),
                  "Update " + f.form->DownLoadType() + " finished: 1 of 4 data files could not be updated")
            << c.what;
        EXPECT_EQ(caption.substr(caption.find('\n') + 1),
                  reason + "\n1 issue ends before 13 Nov 2012: BBB (Daily 12 Nov 2012).")
            << c.what;
        EXPECT_EQ(f.form->DownloadProgressFrame.caption(),
                  "Update Finished With Failures For List " + f.form->DownLoadType())
            << c.what;
    }
}

TEST(RobustRun, CompletionPopUpSaysHowManyFilesFailed) {
    FaultRun f;
    f.form->DownloadCompleteMessageYes.set_value(true);
    f.next_day();
    f.form->ForceFullDownload.set_value(1);
    f.server.remove("/corvanefiles/data/AAADaily-CompositeStats.csv");
    f.server.remove("/corvanefiles/data/DDDDaily-CompositeStats.csv");
    f.tp.dialogs.boxes.clear();
    f.form->DownLoadButton_Click();
    ASSERT_EQ(f.tp.dialogs.boxes.size(), 1u);
    const std::string& text = f.tp.dialogs.boxes[0].text;
    EXPECT_NE(text.find("\r2 of 4 data files could not be updated.\r2 issues were not found on the data server "
                        "(HTTP 404): AAA, DDD."),
              std::string::npos)
        << text;
    EXPECT_EQ(text.substr(text.rfind('\r') + 1),
              "2 issues end before 13 Nov 2012: AAA (Daily 12 Nov 2012), DDD (Daily 12 Nov 2012).");
    EXPECT_NE(text.find("\rElapsed Time = "), std::string::npos);
    // Files failed: a warning, not a note.
    EXPECT_EQ(f.tp.dialogs.boxes[0].icon, Icon::Exclamation);
}

TEST(RobustRun, ServerThatRefusesConnectionsIsNamedByItsAddressOnce) {
    FaultRun f;
    f.next_day();
    f.form->DownloadCompleteMessageYes.set_value(true);
    // Nothing listens on port 1 of the loopback address: every connection is refused.
    f.form->IPAddress.set_text("127.0.0.1:1");
    f.form->SelectDataSet();
    f.tp.dialogs.boxes.clear();
    f.form->DownLoadButton_Click();
    EXPECT_EQ(f.form->Outcome.FilesUpdated, 0);
    EXPECT_GT(f.form->Outcome.FilesFailed, 4);
    const std::vector<std::string> reasons{"The data server could not be reached at 127.0.0.1:1."};
    EXPECT_EQ(f.form->FailureReasonLines(), reasons);
    const std::string caption = f.form->DownLoadButton.caption();
    EXPECT_EQ(caption.substr(caption.rfind('\n') + 1), reasons[0]);
    ASSERT_EQ(f.tp.dialogs.boxes.size(), 1u);
    const std::string& text = f.tp.dialogs.boxes[0].text;
    EXPECT_EQ(text.substr(text.rfind('\r') + 1), reasons[0]);
    EXPECT_EQ(f.tp.dialogs.boxes[0].icon, Icon::Exclamation);
    // A later run that goes well says nothing of the earlier reasons, under the information icon.
    f.form->IPAddress.set_text(f.server.address());
    f.form->SelectDataSet();
    f.next_day();
    f.tp.dialogs.boxes.clear();
    f.form->DownLoadButton_Click();
    EXPECT_EQ(f.form->Outcome.FilesFailed, 0);
    EXPECT_TRUE(f.form->FailureReasonLines().empty());
    ASSERT_EQ(f.tp.dialogs.boxes.size(), 1u);
    EXPECT_EQ(f.tp.dialogs.boxes[0].icon, Icon::Information);
}

TEST(RobustRun, DerivedFilesThatCannotBeMadeAreFailuresOfTheRun) {
    FaultRun f;
    f.form->MakeMetaStockPxFiles.set_value(1);
    f.form->DoNotMakeMetaStockFormat.set_value(1);
    f.form->OHLCVV.set_value(1);
    // The price files' directory is gone: each issue's price file fails, its data file does not.
    fs::remove_all(f.data_dir + "PX/Daily");
    f.next_day();
    f.form->DownLoadButton_Click();
    EXPECT_EQ(f.form->Outcome.FilesUpdated, 4);
    EXPECT_EQ(f.form->Outcome.FilesFailed, 4);
    ASSERT_FALSE(f.form->Outcome.Failures.empty());
    EXPECT_NE(f.form->Outcome.Failures[0].find("CreateMetaStockPxFiles Error # "), std::string::npos)
        << f.form->Outcome.Failures[0];
}

TEST(RobustRun, FailuresAreCountedByKindInTheCaptionThePopUpAndTheSummaryLine) {
    FaultRun f;
    // The update file cannot be fetched, so each issue is rebuilt from a fresh full file: BBB's is
    // not on the server, and the others' end a day before the local files, which stay as they are.
    // Every issue's price file and statistic file fail (their directories are gone); the system
    // message file cannot be fetched either.
    f.form->MakeMetaStockPxFiles.set_value(1);
    f.form->DoNotMakeMetaStockFormat.set_value(1);
    f.form->OHLCVV.set_value(1);
    f.form->PeriodStatFilename.set_value(true);
    f.form->UpTrends.set_value(1);
    f.form->AutoCreateOneStatFiles.set_value(1);
    f.form->RunWithList1.set_value(1);
    f.form->DownloadCompleteMessageYes.set_value(true);
    fs::remove_all(f.data_dir + "PX/Daily");
    fs::remove_all(f.data_dir + "Daily/UpTrends");
    f.next_day();
    f.server.remove("/corvanefiles/data/BBBDaily-CompositeStats.csv");
    f.server.set_rule("/corvanefiles/data/Update-Daily.csv", {TestServer::Behaviour::Status, 500, 0});
    f.server.set_rule("/corvanefiles/data/CVCSV_System.txt", {TestServer::Behaviour::Status, 404, 0});
    const std::string details =
        "4 of 4 data files could not be updated; 4 statistic files and 4 price files "
        "could not be made; the update file of Daily and the system message file could "
        "not be fetched.";
    std::vector<std::string> console;
    EXPECT_EQ(run_unattended(f, console), Form1::kExitFilesFailed);
    const std::string& caption = f.form->DownLoadButton.caption();
    // The counts come first, then the reasons in plain words.
    const std::string reasons = "1 issue was not found on the data server (HTTP 404): BBB.";
    EXPECT_EQ(caption.substr(0, caption.find(" ... (Elapsed time:  ")),
              "Update " + f.form->DownLoadType() + " finished: " + details.substr(0, details.size() - 1))
        << caption;
    EXPECT_EQ(caption.substr(caption.find('\n') + 1, reasons.size()), reasons) << caption;
    ASSERT_FALSE(f.tp.dialogs.boxes.empty());
    const std::string& popup = f.tp.dialogs.boxes.back().text;
    EXPECT_NE(popup.find("\r" + details + "\r" + reasons + "\r"), std::string::npos) << popup;
    // The summary's numbers count data files: they add up to the list's four.
    ASSERT_FALSE(console.empty());
    EXPECT_NE(console.back().find(": 0 files updated, 4 failed, elapsed time "), std::string::npos)
        << console.back();
    EXPECT_EQ(console.back().substr(console.back().size() - details.size()), details) << console.back();
    EXPECT_EQ(f.form->Outcome.Counts.DataFilesFailed, 4);
    EXPECT_EQ(f.form->Outcome.FilesFailed, 4 + 4 + 4 + 2);
}

TEST(RobustRun, FullAndUpdateFilesEndingWithAnEmptyLineAreSound) {
    FaultRun f;
    f.next_day();
    // The server's files end with one more line end than they should.
    std::string update;
    for (const std::string& s : f.symbols) {
        f.serve(s + "Daily-CompositeStats.csv", run_full_file(f.day) + "\r\n");
        std::string key = s;
        key.resize(15, ' ');
        for (int d = f.day - 2; d <= f.day + 2; ++d)
            update += key + " " + run_row('D', d) + "\r\n";
    }
    f.serve("Update-Daily.csv", update + "\r\n");
    f.form->ForceFullDownload.set_value(1);
    std::vector<std::string> console;
    EXPECT_EQ(run_unattended(f, console), 0) << (console.empty() ? "" : console.front());
    EXPECT_EQ(f.form->Outcome.FilesFailed, 0);
    EXPECT_EQ(f.form->Outcome.FilesUpdated, 4);
    for (const std::string& s : f.symbols) {
        EXPECT_EQ(read_file(f.base(s + "Daily-CompositeStats.csv")), run_full_file(f.day)) << s;
        EXPECT_EQ(read_file(f.local(s)), FaultRun::merged(f.day + 2)) << s;
    }
    EXPECT_EQ(read_file(f.base("Update-Daily.csv")), update);
}

TEST(RobustRun, FailedUpdateFileRebuildsFromFreshFullFilesNeverFromAnOldOne) {
    FaultRun f;
    // The local files hold days 1 to 12; the server's full files reach day 13.
    for (int i = 0; i < 3; ++i)
        f.next_day();
    f.server.set_rule("/corvanefiles/data/Update-Daily.csv", {TestServer::Behaviour::Status, 500, 0});
    f.form->ForceFullDownload.set_value(1);
    const Snapshot before = snapshot(f.install.root());
    f.form->DownLoadButton_Click();
    std::set<std::string> expected = all_updated(f.symbols, true);
    EXPECT_EQ(changed(before, snapshot(f.install.root())), expected);
    // One fetch per issue, and each local file is its fresh full file: nothing of the old update file.
    for (const std::string& s : f.symbols) {
        EXPECT_EQ(f.server.request_count("/corvanefiles/data/" + s + "Daily-CompositeStats.csv"), 2u) << s;
        EXPECT_EQ(read_file(f.local(s)), run_full_file(f.day)) << s;
    }
    EXPECT_FALSE(fs::exists(f.base("Update-Daily.csv")));
    EXPECT_EQ(f.form->Outcome.FilesUpdated, 4);
    EXPECT_EQ(f.form->Outcome.FilesFailed, 1);
}

TEST(RobustRun, FailedSystemMessageFetchShowsNoOldMessage) {
    FaultRun f;
    f.form->SystemMessagesYes.set_value(true);
    f.next_day();
    f.server.set_rule("/corvanefiles/data/CVCSV_System.txt", {TestServer::Behaviour::Status, 404, 0});
    f.tp.dialogs.boxes.clear();
    f.form->DownLoadButton_Click();
    EXPECT_EQ(read_file(f.base("CVCSV_System.txt")), "");
    EXPECT_TRUE(f.tp.dialogs.boxes.empty());
    EXPECT_EQ(f.form->Outcome.FilesFailed, 1);
    EXPECT_EQ(f.form->Outcome.FilesUpdated, 4);
}

TEST(RobustRun, OverlongSymbolFailsAloneAndTheRestIsUpdated) {
    FaultRun f;
    const std::string longest(300, 'X');
    std::vector<std::string> issues{"Issue AAA,AAA", "Too long," + longest, "Issue CCC,CCC"};
    write_file(f.list_dir + "Download1.csv", list_file("eSignal", "1000", issues));
    f.serve("Masterfile2.csv", "Issue AAA,AAA\r\nToo long," + longest + "\r\nIssue CCC,CCC\r\n");
    f.next_day();
    f.form->DownloadList1_Click();
    f.form->DownLoadButton_Click();
    EXPECT_EQ(f.form->Outcome.FilesUpdated, 2);
    ASSERT_EQ(f.form->Outcome.Failures.size(), 1u);
    EXPECT_NE(f.form->Outcome.Failures[0].find(longest.substr(0, 20)), std::string::npos);
    EXPECT_EQ(read_file(f.local("CCC")), FaultRun::merged(f.day + 2));
}

TEST(RobustRun, RemovedIssueStaysRemovedFromTheLoadedList) {
    FaultRun f;
    f.serve("Masterfile2.csv", "Issue AAA,AAA\r\nIssue BBB,BBB\r\nIssue CCC,CCC\r\n");
    f.next_day();
    f.form->DownLoadButton_Click();
    EXPECT_EQ(f.form->List6.items(),
              (std::vector<std::string>{"Issue AAA,AAA", "Issue BBB,BBB", "Issue CCC,CCC"}));
    // The next run saves the loaded list: the removed issue does not come back.
    f.next_day();
    f.form->DownLoadButton_Click();
    EXPECT_EQ(test::read_lines(f.list_dir + "Download1.csv"),
              list_file("eSignal", "1000", {"Issue AAA,AAA", "Issue BBB,BBB", "Issue CCC,CCC"}));
    EXPECT_EQ(f.form->Outcome.FilesUpdated, 3);
    EXPECT_EQ(f.form->List5.count(), 3);
}

TEST(RobustRun, FullListOnAFreshInstallationFetchesTheMasterFileFirst) {
    test::ServedFormFixture f;
    f.serve("Masterfile2.csv", "Issue AAA,AAA\r\n");
    f.serve("CVCSV_System.txt", "-1\r\n\r\nexit\r\n");
    f.serve("AAADaily-CompositeStats.csv", run_full_file(10));
    f.serve("Update-Daily.csv", std::string("AAA            ") + " " + run_row('D', 10) + "\r\n");
    f.form->DownloadCompleteMessageYes.set_value(false);
    f.form->DownloadCompleteMessageNo.set_value(true);
    for (int list : {6, 7}) {
        fs::remove(f.install.root() + "Masterfile2.csv");
        f.tp.dialogs.boxes.clear();
        list == 6 ? f.form->DownloadList6_Click() : f.form->DownloadList7_Click();
        // The missing list file is made with the list's fixed periods and loaded without a word.
        EXPECT_EQ(f.form->DailyInterval.value(), 1);
        EXPECT_EQ(f.form->QuarterlyInterval.value(), list == 7 ? 1 : 0);
        EXPECT_TRUE(f.tp.dialogs.boxes.empty()) << f.tp.dialogs.boxes.front().text;
        EXPECT_TRUE(f.form->VendoreSignal.value()) << list;
        f.form->DownLoadButton_Click();
        EXPECT_EQ(read_file(f.data_dir + "Daily/AAA.csv"), run_full_file(10)) << list;
        EXPECT_EQ(f.form->List5.items(), std::vector<std::string>{"Issue AAA,AAA"}) << list;
        EXPECT_TRUE(fs::exists(f.list_dir + "Download" + std::to_string(list) + ".csv")) << list;
    }
}

TEST(RobustRun, PriceFilesWithoutMetaStockDirectoriesAreSoundWorkOnTheFullLists) {
    test::ServedFormFixture f;
    f.serve("Masterfile2.csv", "Issue AAA,AAA\r\n");
    f.serve("CVCSV_System.txt", "-1\r\n\r\nexit\r\n");
    for (const char* period : {"Daily", "Weekly", "Monthly", "Quarterly"}) {
        f.serve(std::string("AAA") + period + "-CompositeStats.csv", run_full_file(10));
        f.serve(std::string("Update-") + period + ".csv",
                std::string("AAA            ") + " " + run_row('D', 10) + "\r\n");
    }
    write_file(f.install.root() + "Masterfile2.csv", {"Issue AAA,AAA"});
    f.form->DownloadCompleteMessageYes.set_value(false);
    f.form->DownloadCompleteMessageNo.set_value(true);
    // Ten-column price files only, and no MetaStock directory at all.
    f.form->PathToMSPxFiles.set_text(f.install.root() + "NoMetaStock/");
    f.form->MakeMetaStockPxFiles.set_value(1);
    f.form->DoNotMakeMetaStockFormat.set_value(1);
    f.form->OHLCVV.set_value(1);
    for (int list : {6, 7}) {
        list == 6 ? f.form->DownloadList6_Click() : f.form->DownloadList7_Click();
        f.form->VendoreSignal.set_value(true);
        f.form->DownLoadButton_Click();
        EXPECT_EQ(f.form->Outcome.FilesFailed, 0)
            << list << " " << (f.form->Outcome.Failures.empty() ? "" : f.form->Outcome.Failures[0]);
        EXPECT_EQ(f.form->UnattendedExitStatus(), 0) << list;
        EXPECT_EQ(f.form->Outcome.FilesUpdated, list == 6 ? 1 : 4) << list;
        EXPECT_TRUE(fs::exists(f.data_dir + "PX/Daily/AAA.csv")) << list;
        EXPECT_EQ(f.form->DownLoadButton.caption().find('\n'), std::string::npos)
            << f.form->DownLoadButton.caption();
    }
    EXPECT_FALSE(fs::exists(f.install.root() + "NoMetaStock"));
}

TEST(RobustRun, AFreshDataDirectoryGetsTheDirectoriesOfTheCheckedBoxes) {
    // Missing, or made by the installation's first start and holding only the Base directory of
    // the start's master file fetch.
    for (const bool made_empty : {false, true}) {
        test::ServedFormFixture f;
        f.serve("Masterfile2.csv", "Issue AAA,AAA\r\n");
        f.serve("CVCSV_System.txt", "-1\r\n\r\nexit\r\n");
        f.serve("AAADaily-CompositeStats.csv", run_full_file(10));
        f.serve("Update-Daily.csv", std::string("AAA            ") + " " + run_row('D', 10) + "\r\n");
        write_file(f.install.root() + "Masterfile2.csv", {"Issue AAA,AAA"});
        f.form->DownloadCompleteMessageYes.set_value(false);
        f.form->DownloadCompleteMessageNo.set_value(true);
        f.form->MakeMetaStockPxFiles.set_value(1);
        f.form->DoNotMakeMetaStockFormat.set_value(1);
        f.form->PeriodStatFilename.set_value(true);
        f.form->AutoCreateOneStatFiles.set_value(1);
        f.form->RunWithAllDaily.set_value(1);
        // The boxes are checked while the data directory does not exist yet (as a first start's settings
        // load does): their directories cannot be made then.
        fs::remove_all(f.data_dir);
        f.form->OHLCVV.set_value(1);
        f.form->UserDefFile2.set_value(1);
        f.form->Advances.set_value(1);
        ASSERT_FALSE(fs::exists(f.data_dir));
        if (made_empty) fs::create_directories(f.data_dir + "Base");
        f.form->DownloadList6_Click();
        f.form->VendoreSignal.set_value(true);
        f.form->DownLoadButton_Click();
        EXPECT_EQ(f.form->Outcome.FilesFailed, 0)
            << (f.form->Outcome.Failures.empty() ? "" : f.form->Outcome.Failures[0]);
        EXPECT_EQ(f.form->Outcome.FilesUpdated, 1);
        for (const char* file : {"PX/Daily/AAA.csv", "PxFile2/Daily/AAA.csv", "Daily/Advances/AAA-Advances.csv"})
            EXPECT_TRUE(fs::exists(f.data_dir + file)) << file;
        EXPECT_TRUE(fs::is_directory(f.data_dir + "PX/Quarterly"));
        EXPECT_TRUE(fs::is_directory(f.data_dir + "Quarterly/Advances"));
    }
}

TEST(RobustRun, LeftoverTemporaryFilesOfAnEarlierProgramAreRemoved) {
    FaultRun f;
    const std::vector<std::string> leftovers{
        f.data_dir + "Daily/AAA.csv.tmp-a1B2c3", f.data_dir + "Base/Update-Daily.csv.tmp-ZZZZZZ",
        f.list_dir + "Download1.csv.tmp-000000", f.install.program_dir() + "Feedlet.ini.tmp-q1w2e3",
        // A run killed while it recorded itself.
        f.install.program_dir() + "RunHistory/2024-01-15T090507+0000.txt.tmp-Ab12Cd"};
    for (const std::string& path : leftovers)
        test::write_raw(path, "half");
    // Files of other programs that merely look similar stay.
    const std::string other = f.data_dir + "Daily/notes.tmp-1";
    test::write_raw(other, "mine");
    f.next_day();
    f.form->DownLoadButton_Click();
    for (const std::string& path : leftovers)
        EXPECT_FALSE(fs::exists(path)) << path;
    EXPECT_TRUE(fs::exists(other));
}

TEST(RobustRun, ShortcutFaultsOfTheDirectorySettingsAndTheListFile) {
    // A data directory typed without its separator still puts the files under it.
    FaultRun f;
    std::string typed = f.data_dir.substr(0, f.data_dir.size() - 1);
    f.form->PathToDataFiles.set_text(typed);
    f.next_day();
    f.form->DownLoadButton_Click();
    EXPECT_EQ(f.form->PathToDataFiles.text(), f.data_dir);
    EXPECT_EQ(read_file(f.local("AAA")), FaultRun::merged(f.day + 2));
    EXPECT_FALSE(fs::exists(typed + "Base"));
    EXPECT_FALSE(fs::exists(typed + "Daily"));
}

// An unattended run as the launcher starts it: failures on standard error, then one summary line,
// and an exit status that says whether every file was updated.
int run_unattended(FaultRun& f, std::vector<std::string>& console) {
    f.tp.console.lines.clear();
    f.form->RunListNumber = 1;
    try {
        f.form->AutomatedRuns();
        ADD_FAILURE() << "the program did not end";
    } catch (const test::ProgramEnded&) {
    }
    console = f.tp.console.lines;
    return f.tp.ending.last_status;
}

TEST(RobustRun, UnattendedRunEndsWithItsSummaryLineAndATruthfulStatus) {
    FaultRun f;
    std::vector<std::string> console;
    f.next_day();
    EXPECT_EQ(run_unattended(f, console), 0);
    ASSERT_EQ(console.size(), 1u);
    EXPECT_EQ(
        console[0].rfind("CorvaneSync: Download List 1 (Daily): 4 files updated, 0 failed, elapsed time ", 0),
        0u)
        << console[0];

    f.next_day();
    f.server.remove("/corvanefiles/data/CCCDaily-CompositeStats.csv");
    f.form->ForceFullDownload.set_value(1);
    EXPECT_EQ(run_unattended(f, console), Form1::kExitFilesFailed);
    ASSERT_EQ(console.size(), 4u);
    EXPECT_EQ(console[0].rfind("CorvaneSync: Daily - SingleFileUpdate - CCC Error Number  35755", 0), 0u)
        << console[0];
    // The reason in plain words, then the file that failed, which ends before the others, and the
    // summary, which stays the last line.
    EXPECT_EQ(console[1], "CorvaneSync: 1 issue was not found on the data server (HTTP 404): CCC.");
    EXPECT_EQ(console[2].rfind("CorvaneSync: 1 issue ends before ", 0), 0u) << console[2];
    EXPECT_NE(console[2].find(": CCC (Daily "), std::string::npos) << console[2];
    EXPECT_NE(console[3].find(": 3 files updated, 1 failed"), std::string::npos) << console[3];

    // A run that cannot start (no login) updates nothing and says so.
    f.form->Password.set_text("");
    EXPECT_EQ(run_unattended(f, console), Form1::kExitRunNotStarted);
    ASSERT_FALSE(console.empty());
    EXPECT_NE(console.back().find("the download did not start"), std::string::npos) << console.back();
}

} // namespace
} // namespace corvane
