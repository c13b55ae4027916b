// A data server that stops answering in the middle of a run: after the first request that got no
// answer, the next ones wait only a few seconds for the server's first byte, so that the run ends
// soon, with every file it could not fetch a failure of its own issue; once the server answers
// again, requests get their whole time-out back.
#include "tests/download/download_fixture.h"
#include "tests/download/run_fixture.h"
#include "download/transfers_ahead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace corvane {
namespace {

using test::DownloadFixture;
using test::TestServer;

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A time-out of 1.2 seconds, a first-byte wait of 0.25 seconds once the server is silent, one retry.
void short_waits(DownloadFixture& fx) {
    fx.f.RequestTimeoutSeconds = 1.2;
    fx.f.SilentServerFirstByteSeconds = 0.25;
    fx.f.RetryNumber.set_text("1");
    fx.f.RetryPauseSeconds = 0.01;
}

TEST(RetrieveDataFile, AfterARequestGotNoAnswerTheNextWaitOnlyBrieflyForTheFirstByteUntilOneAnswers) {
    DownloadFixture fx;
    short_waits(fx);
    using B = TestServer::Behaviour;
    const std::string body = test::data_file(1, 20);
    for (const char* name : {"A.csv", "B.csv", "C.csv", "D.csv", "E.csv", "F.csv"})
        fx.server.put(DownloadFixture::served(name), body);
    // A: no answer within the time-out, twice. B: an answer after 0.6 seconds. C: at once.
    // D: after 0.6 seconds again. E: its headers at once, its body over 0.9 seconds.
    fx.server.set_rule(DownloadFixture::served("A.csv"), {B::Stall, 200, 2});
    fx.server.set_rule(DownloadFixture::served("B.csv"), {B::Stall, 200, 0.6});
    fx.server.set_rule(DownloadFixture::served("D.csv"), {B::Stall, 200, 0.6});
    fx.server.set_rule(DownloadFixture::served("E.csv"), {B::Slow, 200, 0.3, body.size() / 4 + 1});
    struct Step {
        const char* name;
        const char* error; // empty: fetched
        bool silent_after;
        double most_seconds;
    };
    const Step steps[] = {
        // The time-out and its retry: the full time each.
        {"A.csv", "Request timed out", true, 1.2 * 2 + 1},
        // The server is taken to be silent: 0.6 seconds are too long for its first byte.
        {"B.csv", "Request timed out: no answer came from the data server within 0.25 seconds", true, 0.55},
        // An answer that comes at once ends the silence.
        {"C.csv", "", false, 1},
        // Then 0.6 seconds are within the time-out again.
        {"D.csv", "", false, 1.2},
    };
    for (const Step& step : steps) {
        const auto start = std::chrono::steady_clock::now();
        std::string error;
        try {
            fx.f.RetrieveDataFile(step.name, step.name);
        } catch (const AppError& e) {
            EXPECT_EQ(e.number(), err::RequestTimedOut) << step.name;
            error = e.description();
        }
        const double took = seconds_since(start);
        EXPECT_EQ(error, step.error) << step.name;
        EXPECT_EQ(fx.f.ServerSilent, step.silent_after) << step.name;
        EXPECT_LT(took, step.most_seconds) << step.name;
        EXPECT_EQ(file_exists(fx.base_path(step.name)), error.empty()) << step.name;
    }
    EXPECT_EQ(fx.server.request_count(DownloadFixture::served("A.csv")), 2u);
    // Asked once while the server was taken to be away.
    EXPECT_EQ(fx.server.request_count(DownloadFixture::served("B.csv")), 1u);
    EXPECT_TRUE(fx.logged("Daily",
                          "RetrieveDataFile - the data server did not answer; the next requests wait .25 "
                          "seconds for its answer until it answers again"));

    // Silent again; an answer that begins at once but takes longer than the first-byte time to come
    // whole is governed by the time-out alone.
    EXPECT_THROW(fx.f.RetrieveDataFile("A.csv", "A.csv"), AppError);
    ASSERT_TRUE(fx.f.ServerSilent);
    const auto start = std::chrono::steady_clock::now();
    fx.f.RetrieveDataFile("E.csv", "E.csv");
    EXPECT_GT(seconds_since(start), 0.6);
    EXPECT_EQ(test::read_file(fx.base_path("E.csv")), body);
    EXPECT_FALSE(fx.f.ServerSilent);

    // A run starts with the whole time-out.
    fx.f.ServerSilent = true;
    fx.f.ListNumber = "0";
    fx.f.DownLoadButton_Click();
    EXPECT_FALSE(fx.f.ServerSilent);
}

// The transfers in flight when the server is found silent: one still waiting for its first byte
// gets the short wait counted from its begin, and an answer begun ahead that came before the
// silence does not end it.
TEST(RetrieveDataFile, TheSilenceReachesTheTransfersBegunAheadAndOnlyALaterAnswerEndsIt) {
    DownloadFixture fx;
    short_waits(fx);
    using B = TestServer::Behaviour;
    const std::string body = test::data_file(1, 20);
    for (const char* name : {"A.csv", "B.csv", "C.csv"})
        fx.server.put(DownloadFixture::served(name), body);
    fx.server.set_rule(DownloadFixture::served("A.csv"), {B::Stall, 200, 2});
    fx.server.set_rule(DownloadFixture::served("B.csv"), {B::Stall, 200, 5});
    HttpClient& http = fx.f.platform.http;
    auto ignore = [](const char*, std::size_t) {};

    // An answered request first, as a run begins with one: until the server has answered once, the
    // client does not know whether requests may share a connection, and queues them behind the first.
    fx.f.RetrieveDataFile("C.csv", "C.csv");
    // B, held without an answer, is in flight before the silence, with a time-out that ends after it.
    HttpRequest longer = *fx.f.DataServerRequest("B.csv");
    longer.timeout_seconds = 4;
    const HttpClient::TransferId held = http.begin(longer, ignore);
    // C is answered whole while A waits its time-out: an answer from before the silence.
    fx.f.TransfersInFlight.reset(new TransfersAhead(http, 4));
    fx.f.TransfersInFlight->begin(*fx.f.DataServerRequest("C.csv"), fx.base_path("C.csv"), BodyKind::DataFile);
    EXPECT_THROW(fx.f.RetrieveDataFile("A.csv", "A.csv"), AppError);
    ASSERT_TRUE(fx.f.ServerSilent);

    const auto start = std::chrono::steady_clock::now();
    try {
        http.wait(held);
        ADD_FAILURE() << "B was answered";
    } catch (const AppError& e) {
        EXPECT_EQ(e.description(), "Request timed out: no answer came from the data server within 0.25 seconds");
    }
    EXPECT_LT(seconds_since(start), 0.2); // begun more than the short wait ago

    fx.f.RetrieveDataFile("C.csv", "C.csv");
    EXPECT_EQ(test::read_file(fx.base_path("C.csv")), body);
    EXPECT_TRUE(fx.f.ServerSilent);
    // A request made now and answered ends it.
    fx.f.RetrieveDataFile("C.csv", "C.csv");
    EXPECT_FALSE(fx.f.ServerSilent);
    fx.f.TransfersInFlight.reset();
}

// List 1 with twenty issues, Daily, eSignal, every full file fetched (a forced full download). The
// server answers the update file and the first issue's full file, and then nothing more.
struct SilentRun : test::ServedFormFixture {
    static constexpr int kIssues = 20;
    static std::string symbol(int issue) { return "S" + std::to_string(issue); }
    static std::string served(int issue) {
        return "/corvanefiles/data/" + symbol(issue) + "Daily-CompositeStats.csv";
    }
    std::string base(int issue) const {
        return data_dir + "Base/" + symbol(issue) + "Daily-CompositeStats.csv";
    }
    std::string local(int issue) const { return data_dir + "Daily/" + symbol(issue) + ".csv"; }

    explicit SilentRun(const std::string& transfers) {
        test::serve_numbered_list(*this, kIssues);
        for (int i = 1; i <= kIssues; ++i)
            serve(symbol(i) + "Daily-CompositeStats.csv", test::run_full_file(10, i));
        form->ParallelTransfers.set_text(transfers);
        form->RequestTimeoutSeconds = kTimeOut;
        form->SilentServerFirstByteSeconds = kFirstByte;
        form->RetryNumber.set_text("1");
        form->RetryPauseSeconds = 0.01;
        form->DownloadList1_Click();
        form->ForceFullDownload.set_value(1);
        server.stop_answering_after(served(1));
    }
    static constexpr double kTimeOut = 3;
    static constexpr double kFirstByte = 0.2;
};

TEST(DownloadRun, AServerThatStopsAnsweringCostsTheRunOneTimeOutAndTheRestSecondsEach) {
    for (const char* transfers : {"1", "16"}) {
        SCOPED_TRACE(std::string("ParallelTransfers ") + transfers);
        SilentRun run(transfers);
        const auto start = std::chrono::steady_clock::now();
        run.form->DownLoadButton_Click();
        const double took = seconds_since(start);
        // The first request without an answer takes its time-out and its retry; every other request
        // of the run (the rest of the issues, the system message file, the master file) at most its
        // first-byte time, those begun ahead together. Without that, each would wait the time-out.
        const bool one_at_a_time = std::string(transfers) == "1";
        const int waits = one_at_a_time ? SilentRun::kIssues + 2 : 4;
        EXPECT_LT(took, SilentRun::kTimeOut * 2 + waits * SilentRun::kFirstByte + 3);

        const std::vector<std::string> answered = run.server.answered();
        auto was_answered = [&](int i) {
            return std::find(answered.begin(), answered.end(), SilentRun::served(i)) != answered.end();
        };
        ASSERT_TRUE(was_answered(1));
        // One at a time, the requests come in the list's order: only the first issue was answered.
        if (one_at_a_time) {
            EXPECT_EQ(answered.size(), 2u); // the update file and S1
        }
        int updated = 0;
        std::vector<std::string> not_fetched;
        for (int i = 1; i <= SilentRun::kIssues; ++i) {
            if (was_answered(i)) {
                // Fetched whole, and merged with the update rows.
                ++updated;
                EXPECT_EQ(test::read_file(run.base(i)), test::run_full_file(10, i)) << i;
                EXPECT_NE(test::read_file(run.local(i)), test::run_full_file(8, i)) << i;
                continue;
            }
            not_fetched.push_back(SilentRun::symbol(i));
            EXPECT_EQ(test::read_file(run.base(i)), test::run_full_file(8, i)) << i;
            EXPECT_EQ(test::read_file(run.local(i)), test::run_full_file(8, i)) << i;
        }
        EXPECT_GE(not_fetched.size(), 4u);
        EXPECT_EQ(run.form->Outcome.FilesUpdated, updated);
        EXPECT_EQ(run.form->Outcome.Counts.DataFilesFailed, static_cast<int>(not_fetched.size()));
        // Each issue not fetched is a failure of its own, named, that says the server did not answer.
        for (const std::string& s : not_fetched) {
            const std::string named =
                "Daily - SingleFileUpdate - " + s + " Error Number  35761 - Request timed out";
            EXPECT_EQ(std::count_if(run.form->Outcome.Failures.begin(), run.form->Outcome.Failures.end(),
                                    [&](const std::string& f) { return f.rfind(named, 0) == 0; }),
                      1)
                << s;
        }
        EXPECT_EQ(run.form->UnattendedExitStatus(), 1);
        const std::vector<std::string> reasons = run.form->FailureReasonLines();
        EXPECT_NE(std::find(reasons.begin(), reasons.end(),
                            "The data server at " + run.server.address() + " did not answer in time."),
                  reasons.end());
    }
}

} // namespace
} // namespace corvane
