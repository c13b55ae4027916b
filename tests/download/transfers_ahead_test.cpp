// Requests in flight while files are merged: a run with several transfers at once leaves the same
// files, the same log and the same failures, in the same order, as a run with one request at a
// time; an Exit in the middle of it leaves only whole files.
#include "download/transfers_ahead.h"
#include "tests/download/run_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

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

// Every file of the installation with its content; the log and the settings file (which holds the
// number of transfers itself) aside; the server's address (each run has its own) as SERVER.
std::map<std::string, std::string> snapshot(const std::string& root, const std::string& address = {}) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        std::string relative = fs::relative(entry.path(), root).string();
        if (relative.ends_with("LogFile.txt") || relative.ends_with(".ini")) continue;
        std::string content = read_file(entry.path().string());
        if (!address.empty())
            for (std::size_t at; (at = content.find(address)) != std::string::npos;)
                content.replace(at, address.size(), "SERVER");
        files[relative] = content;
    }
    return files;
}

std::vector<std::string> temporary_files(const std::string& root) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.path().filename().string().find(".tmp-") != std::string::npos)
            names.push_back(entry.path().string());
    return names;
}

constexpr int kIssues = 12;

std::string symbol(int issue) {
    return "S" + std::to_string(issue);
}

// List 1 with twelve issues over Daily and Weekly. Daily has its update file; Weekly has none, so
// that its files are rebuilt from fresh full files. Faults sit in the middle of the list: a refused
// login, a missing file, a body cut off, a server that does not answer in time.
struct ParallelRun : test::ServedFormFixture {
    explicit ParallelRun(const std::string& transfers) {
        std::vector<std::string> issues;
        std::map<std::string, std::string> update_lines; // the update file is in key order
        for (int i = 1; i <= kIssues; ++i) {
            issues.push_back("Issue " + symbol(i) + "," + symbol(i));
            serve(symbol(i) + "Daily-CompositeStats.csv", run_full_file(10, i));
            serve(symbol(i) + "Weekly-CompositeStats.csv", run_full_file(6, 50 + i));
            std::string key = symbol(i);
            key.resize(15, ' ');
            for (int d = 9; d <= 12; ++d)
                update_lines[key + " " + run_row('D', d, i)] = "";
        }
        std::string update;
        for (const auto& [line, unused] : update_lines)
            update += line + "\r\n";
        serve("Update-Daily.csv", update);
        serve("CVCSV_System.txt", "0\r\n\r\nWelcome\r\nexit\r\n");
        std::string master;
        for (int i = 1; i <= kIssues; ++i)
            master += "Issue " + symbol(i) + "," + symbol(i) + "\r\n";
        serve("Masterfile2.csv", master);
        write_file(install.root() + "Masterfile2.csv", {"Issue S1,S1"});
        write_file(list_dir + "Download1.csv", list_file("eSignal", "1100", issues));
        for (int k = 2; k <= 5; ++k)
            write_file(list_dir + "Download" + std::to_string(k) + ".csv", list_file("eSignal", "1000", {}));
        without_end_messages();
        form->ParallelTransfers.set_text(transfers);
        form->RequestTimeoutSeconds = 1;
        const std::string daily = "/corvanefiles/data/";
        server.set_rule(daily + "S3Daily-CompositeStats.csv", {TestServer::Behaviour::Status, 401});
        server.remove(daily + "S5Daily-CompositeStats.csv");
        server.set_rule(daily + "S7Daily-CompositeStats.csv", {TestServer::Behaviour::CutOff, 200, 0, 3000});
        server.set_rule(daily + "S9Daily-CompositeStats.csv", {TestServer::Behaviour::Stall, 200, 2.5});
        server.set_rule(daily + "S4Weekly-CompositeStats.csv", {TestServer::Behaviour::CutOff, 200, 0, 2000});
        server.set_rule(daily + "S10Weekly-CompositeStats.csv", {TestServer::Behaviour::Status, 404});
        form->DownloadList1_Click();
    }
    void run(bool forced) {
        if (forced) form->ForceFullDownload.set_value(1);
        form->DownLoadButton_Click();
    }
    // The log's steps, with the installation's own directory taken out.
    std::vector<std::string> steps() const {
        std::vector<std::string> lines = log_steps();
        for (std::string& line : lines)
            for (std::size_t at; (at = line.find(install.root())) != std::string::npos;)
                line.replace(at, install.root().size(), "<root>/");
        return lines;
    }
    std::vector<std::string> sorted_requests() const {
        std::vector<std::string> requests = server.requests();
        std::sort(requests.begin(), requests.end());
        return requests;
    }
};

TEST(TransfersAhead, SeveralAtOnceGiveTheFilesLogAndFailuresOfOneAtATime) {
    ParallelRun one("1");
    ParallelRun four("4");
    for (bool forced : {false, true}) {
        SCOPED_TRACE(forced ? "forced full download" : "first run");
        one.run(forced);
        four.run(forced);
        EXPECT_EQ(snapshot(four.install.root(), four.server.address()), snapshot(one.install.root(), one.server.address()));
        {
            std::vector<std::string> a = four.steps(), b = one.steps();
            EXPECT_EQ(a.size(), b.size());
            for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
                if (a[i] != b[i]) {
                    ADD_FAILURE() << "line " << i << ": " << a[i] << " | " << b[i];
                    break;
                }
        }
        EXPECT_EQ(four.form->Outcome.FilesFailed, one.form->Outcome.FilesFailed);
        EXPECT_EQ(four.form->Outcome.FilesUpdated, one.form->Outcome.FilesUpdated);
        // The captions name each run's own server by its address.
        auto caption = [](ParallelRun& run) {
            std::string text = run.form->DownLoadButton.caption();
            const std::string address = run.server.address();
            for (std::size_t at; (at = text.find(address)) != std::string::npos;) text.replace(at, address.size(), "SERVER");
            return text;
        };
        EXPECT_EQ(caption(four), caption(one));
        // Nothing was fetched that the run with one request at a time did not fetch.
        EXPECT_EQ(four.sorted_requests(), one.sorted_requests());
        EXPECT_TRUE(temporary_files(four.install.root()).empty());
    }
    // Every fault is its own issue's failure, in the order of the list, in both runs.
    std::vector<std::string> failures;
    for (const std::string& step : four.steps())
        if (std::size_t cut = step.find(" Error Number");
            cut != std::string::npos && step.find("SingleFileUpdate") != std::string::npos)
            failures.push_back(step.substr(0, cut));
    std::vector<std::string> expected;
    for (int run = 0; run < 2; ++run)
        for (const char* line : {"Daily - SingleFileUpdate - S3", "Daily - SingleFileUpdate - S5",
                                 "Daily - SingleFileUpdate - S7", "Daily - SingleFileUpdate - S9",
                                 "Weekly - SingleFileUpdate - S4", "Weekly - SingleFileUpdate - S10"})
            expected.push_back(line);
    EXPECT_EQ(failures, expected);
    // The six issues, and the missing weekly update file.
    EXPECT_EQ(four.form->Outcome.FilesFailed, 7);
    EXPECT_EQ(four.form->Outcome.FilesUpdated, 2 * kIssues - 6);
    // The updated daily files hold the update rows after the full file.
    EXPECT_EQ(read_file(four.data_dir + "Daily/S2.csv"),
              run_full_file(10, 2) + run_row('D', 11, 2) + "\r\n" + run_row('D', 12, 2) + "\r\n");
}

TEST(TransfersAhead, ExitWithTransfersInFlightLeavesOnlyWholeFiles) {
    ParallelRun f("4");
    // Every full file takes a moment, so that several are under way when Exit is clicked.
    for (int i = 1; i <= kIssues; ++i)
        f.server.set_rule("/corvanefiles/data/" + symbol(i) + "Daily-CompositeStats.csv",
                          {TestServer::Behaviour::Stall, 200, 0.2});
    bool clicked = false;
    int in_flight_files = 0;
    f.tp.events.on_events = [&] {
        if (clicked || f.server.request_count("/corvanefiles/data/S6Daily-CompositeStats.csv") == 0) return;
        clicked = true;
        // The program ends at once, without the clean-up of its files that the test's way out
        // makes: each temporary file is linked under a second temporary name, which stays as
        // the file would.
        int kept = 0;
        for (const std::string& temp : temporary_files(f.data_dir))
            fs::create_hard_link(temp,
                                 temp.substr(0, temp.size() - 6) + "Kept" + std::to_string(kept++) + "x");
        in_flight_files = kept;
        f.tp.dialogs.answers.push_back(Answer::No); // do not save the settings
        f.form->Exit1_Click();
    };
    try {
        f.run(false);
        ADD_FAILURE() << "the program did not end";
    } catch (const test::ProgramEnded&) {
    }
    ASSERT_TRUE(clicked);
    EXPECT_GE(f.server.most_at_once(), 2u);
    EXPECT_GE(in_flight_files, 2);
    EXPECT_EQ(temporary_files(f.install.root()).size(), static_cast<std::size_t>(in_flight_files));

    // Each Base copy there is whole (the full file as served), and so is each data file (the full
    // file with the update rows after it).
    int whole = 0;
    for (int i = 1; i <= kIssues; ++i) {
        const std::string base = f.data_dir + "Base/" + symbol(i) + "Daily-CompositeStats.csv";
        if (fs::exists(base) && fs::file_size(base) > 0) {
            EXPECT_EQ(read_file(base), run_full_file(10, i)) << base;
            ++whole;
        }
        const std::string local = f.data_dir + "Daily/" + symbol(i) + ".csv";
        if (fs::exists(local)) {
            EXPECT_EQ(read_file(local),
                      run_full_file(10, i) + run_row('D', 11, i) + "\r\n" + run_row('D', 12, i) + "\r\n")
                << local;
        }
    }
    EXPECT_GE(whole, 1);
    EXPECT_LT(whole, kIssues);

    // The next start leaves no temporary file behind.
    Form1 next(f.tp.platform, f.install.program_dir());
    next.Form_Load();
    EXPECT_TRUE(temporary_files(f.install.root()).empty());
}

TEST(TransfersAhead, TheLimitComesFromTheBox) {
    test::FormFixture f;
    const std::pair<const char*, std::size_t> cases[] = {{"4", 4}, {"1", 1}, {"8", 8},  {"", 4},
                                                         {"0", 4}, {"x", 4}, {"99", 16}};
    for (const auto& [text, limit] : cases) {
        f.form->ParallelTransfers.set_text(text);
        EXPECT_EQ(f.form->ParallelTransferLimit(), limit) << text;
    }
}

} // namespace
} // namespace corvane
