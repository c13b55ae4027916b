// Bodies that are no file of the service, as a faulty server sends them: hundreds of megabytes
// without a line end, endless line ends, junk after a good start, a byte order mark. Each fails as
// the one file it came for, the stored file stays as it was, and the program's memory stays flat.
#include "base/utf8_path.h"
#include "download/body_check.h"
#include "tests/download/download_fixture.h"
#include "tests/download/run_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using test::DownloadFixture;
using test::TestServer;

constexpr std::size_t kMiB = std::size_t{1} << 20;
// What a faulty server sends: far more than the bounds.
constexpr std::size_t kJunkBytes = 300 * kMiB;

// The process's resident memory at its peak since the last reset_peak_memory, and now (VmHWM and
// VmRSS of /proc/self/status), in bytes.
std::size_t status_bytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stoull(line.substr(std::strlen(field))) * 1024;
    ADD_FAILURE() << "no " << field << " in /proc/self/status";
    return 0;
}
std::size_t peak_memory() {
    return status_bytes("VmHWM:");
}
std::size_t memory_now() {
    return status_bytes("VmRSS:");
}
// Starts a new peak at the present resident memory.
void reset_peak_memory() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.close();
    ASSERT_TRUE(clear) << "cannot reset the peak of /proc/self/status";
}

// The most memory a fetch may add, whatever the server sends: a line at its bound and the
// buffers of a few transfers, with room for the allocator.
constexpr std::size_t kFlatMemory = 48 * kMiB;

// Under AddressSanitizer freed memory is held back in quarantine (256 MB of it), the test server's
// own buffers of every chunk it sent among it: the resident memory says nothing of the program's
// use there, and only the plain build measures it.
#ifdef __SANITIZE_ADDRESS__
constexpr bool kMemoryMeasured = false;
#else
constexpr bool kMemoryMeasured = true;
#endif
// The peak of the resident memory stayed within kFlatMemory of what it was at the start.
void expect_flat_memory(std::size_t memory_before) {
    if (kMemoryMeasured) {
        EXPECT_LT(peak_memory(), memory_before + kFlatMemory);
    }
}

// The largest temporary file of the directory, watched at every pump of the window's events (they
// run while a transfer is waited for).
struct TemporaryFileWatch {
    std::string directory;
    std::uintmax_t largest = 0;
    void look() {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(directory, ec))
            if (entry.path().filename().string().find(".tmp-") != std::string::npos)
                largest = std::max(largest, entry.file_size(ec));
    }
};

std::vector<std::string> directory_names(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.push_back(text_of(entry.path().filename()));
    return names;
}

TEST(RetrieveDataFile, AnEndlessOrJunkBodyFailsAsItsFileAtOnceWithFlatMemory) {
    const std::string heading = test::data_heading();
    const std::string row = test::data_row(3);
    struct Case {
        const char* what;
        std::string name;
        std::string head;    // sent first
        std::string pattern; // then over and over, up to kJunkBytes in all
        const char* reason;
        // Whether the transfer ends long before the body would: the bound is met at its start.
        bool stops_early;
    };
    const std::string zero(1, '\0');
    const Case cases[] = {
        {"zeros without a line end", "SP500Daily-CompositeStats.csv", "", zero,
         "line 1 is longer than 65536 bytes, more than any line of a data file holds", true},
        {"zeros after the heading", "SP500Daily-CompositeStats.csv", heading + "\r\n", zero,
         "line 2 is longer than 65536 bytes, more than any line of a data file holds", true},
        {"zeros for a master file", "Masterfile2.csv", "", zero,
         "line 1 is longer than 65536 bytes, more than any line of a master file holds", true},
        {"zeros for an update file", "Update-Daily.csv", "", zero,
         "line 1 is longer than 65536 bytes, more than any line of an update file holds", true},
        {"zeros for the system message file", "CVCSV_System.txt", "", zero,
         "the body is longer than 1 MiB, more than the system message file holds", true},
        {"a garbage row, then good rows", "SP500Daily-CompositeStats.csv", heading + "\r\nD,garbage\r\n",
         row + "\r\n", "line 2 holds 2 fields, not 68", true},
        {"good rows without end", "SP500Daily-CompositeStats.csv", heading + "\r\n", row + "\r\n",
         "the body is longer than 256 MiB, more than a data file holds", false},
    };
    for (const Case& c : cases) {
        for (TestServer::Encoding encoding : {TestServer::Encoding::None, TestServer::Encoding::Gzip}) {
            const bool coded = encoding == TestServer::Encoding::Gzip;
            SCOPED_TRACE(std::string(c.what) + (coded ? ", gzip coded" : ", plain"));
            DownloadFixture fx;
            fx.f.RetryNumber.set_text("3");
            fx.f.RetryPauseSeconds = 0.01;
            const std::string before = test::data_file(1, 5);
            test::write_raw(fx.base_path(c.name), before);
            fx.server.set_encoding(encoding);
            TestServer::Rule rule{TestServer::Behaviour::Stream};
            rule.stream_head = c.head;
            rule.stream_pattern = c.pattern;
            rule.stream_bytes = kJunkBytes;
            fx.server.set_rule(DownloadFixture::served(c.name), rule);
            TemporaryFileWatch watch{fx.data_dir() + "Base"};
            fx.tp.events.on_events = [&] { watch.look(); };

            reset_peak_memory();
            const std::size_t memory_before = memory_now();
            try {
                fx.f.RetrieveDataFile(c.name, c.name);
                ADD_FAILURE() << "no error";
            } catch (const AppError& e) {
                EXPECT_EQ(e.number(), err::BadBody) << e.description();
                EXPECT_EQ(e.description(), "The data server sent an unusable " + c.name + ": " + c.reason);
                EXPECT_EQ(e.remote_name(), c.name);
            }
            expect_flat_memory(memory_before);
            EXPECT_EQ(fx.server.coded_answers(), coded ? 1u : 0u);
            // Not the file asked for: it is not asked for again.
            EXPECT_EQ(fx.server.request_count(DownloadFixture::served(c.name)), 1u);
            // The transfer was stopped where the body failed, and nothing more of it was written.
            if (c.stops_early) {
                if (!coded) {
                    EXPECT_LT(fx.server.streamed_bytes(), 32 * kMiB);
                }
                EXPECT_LE(watch.largest, c.head.size() + BodyCheck::kLongestLine + kMiB);
            }
            EXPECT_EQ(test::read_file(fx.base_path(c.name)), before);
            EXPECT_EQ(directory_names(fx.data_dir() + "Base"), std::vector<std::string>{c.name});
        }
    }
}

// List 1 with twenty issues, Daily, eSignal, ParallelTransfers at its largest; every other issue's
// full file is an endless body without a line end. A forced full download fetches them all.
struct JunkRun : test::ServedFormFixture {
    static constexpr int kIssues = 20;
    static std::string symbol(int issue) { return "S" + std::to_string(issue); }
    static bool junk(int issue) { return issue % 2 == 0; }
    std::string base(int issue) const {
        return data_dir + "Base/" + symbol(issue) + "Daily-CompositeStats.csv";
    }
    std::string local(int issue) const { return data_dir + "Daily/" + symbol(issue) + ".csv"; }

    explicit JunkRun(TestServer::Encoding encoding) {
        server.set_encoding(encoding);
        test::serve_numbered_list(*this, kIssues);
        for (int i = 1; i <= kIssues; ++i) {
            if (junk(i)) {
                TestServer::Rule rule{TestServer::Behaviour::Stream};
                rule.stream_bytes = kJunkBytes;
                // Each stream is held a moment before its first byte: a body refused at its first
                // bytes ends its stream at once, and where connections open slowly (under wine) the
                // streams would then never be out at the same time.
                rule.stall_seconds = 0.2;
                server.set_rule("/corvanefiles/data/" + symbol(i) + "Daily-CompositeStats.csv", rule);
            } else {
                serve(symbol(i) + "Daily-CompositeStats.csv", test::run_full_file(10, i));
            }
        }
        form->ParallelTransfers.set_text("16");
        form->RetryNumber.set_text("2");
        form->RetryPauseSeconds = 0.01;
        form->DownloadList1_Click();
        form->ForceFullDownload.set_value(1);
    }
};

TEST(DownloadRun, EndlessBodiesInFlightAtOnceFailTheirIssuesAloneWithFlatMemory) {
    for (TestServer::Encoding encoding : {TestServer::Encoding::None, TestServer::Encoding::Gzip}) {
        SCOPED_TRACE(encoding == TestServer::Encoding::Gzip ? "gzip coded" : "plain");
        JunkRun run(encoding);
        ASSERT_EQ(run.form->ParallelTransferLimit(), 16u);
        // The transfers in flight, seen while the run waits for them.
        std::size_t most_in_flight = 0;
        run.tp.events.on_events = [&] { most_in_flight = std::max(most_in_flight, run.tp.http.transfers()); };
        reset_peak_memory();
        const std::size_t memory_before = memory_now();
        run.form->DownLoadButton_Click();
        expect_flat_memory(memory_before);
        EXPECT_EQ(most_in_flight, 16u);
        EXPECT_GE(run.server.most_streams_at_once(), 2u);

        std::vector<std::string> failed;
        for (const std::string& failure : run.form->Outcome.Failures)
            failed.push_back(failure);
        EXPECT_EQ(run.form->Outcome.FilesUpdated, JunkRun::kIssues / 2);
        ASSERT_EQ(failed.size(), static_cast<std::size_t>(JunkRun::kIssues / 2));
        int at = 0;
        for (int i = 1; i <= JunkRun::kIssues; ++i) {
            const std::string path = "/corvanefiles/data/" + JunkRun::symbol(i) + "Daily-CompositeStats.csv";
            if (!JunkRun::junk(i)) {
                EXPECT_EQ(test::read_file(run.base(i)), test::run_full_file(10, i)) << i;
                continue;
            }
            // The failure names the issue, the file and the line; nothing of the file changed.
            EXPECT_EQ(
                failed[static_cast<std::size_t>(at++)],
                "Daily - SingleFileUpdate - " + JunkRun::symbol(i) +
                    " Error Number  35757 - The data server sent an "
                    "unusable " +
                    JunkRun::symbol(i) +
                    "Daily-CompositeStats.csv: line 1 is longer than 65536 bytes, more than any line of a "
                    "data file holds");
            EXPECT_EQ(test::read_file(run.base(i)), test::run_full_file(8, i)) << i;
            EXPECT_EQ(test::read_file(run.local(i)), test::run_full_file(8, i)) << i;
            EXPECT_EQ(run.server.request_count(path), 1u) << i;
        }
        for (const auto& entry : fs::recursive_directory_iterator(run.data_dir))
            EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
        EXPECT_NE(run.form->RunSummaryLine().find("10 failed"), std::string::npos)
            << run.form->RunSummaryLine();
    }
}

TEST(RetrieveDataFile, DropsAByteOrderMarkAtTheStartOfEveryKindOfFile) {
    const std::string mark = "\xEF\xBB\xBF";
    struct Case {
        std::string name;
        std::string body; // served after the mark
        std::string stored;
    };
    const std::string update_row = test::update_line("SP500", test::data_row(4));
    const Case cases[] = {
        {"Masterfile2.csv", "S&P 500,$SPX\nDow Jones 30,$INDU\n", "S&P 500,$SPX\r\nDow Jones 30,$INDU\r\n"},
        {"SP500Daily-CompositeStats.csv", test::data_file(1, 6, "\n"), test::data_file(1, 6)},
        {"Update-Daily.csv", update_row + "\n", update_row + "\r\n"},
        {"CVCSV_System.txt", "0\r\n\r\nWelcome\r\nexit\r\n", "0\r\n\r\nWelcome\r\nexit\r\n"},
    };
    for (const Case& c : cases) {
        for (TestServer::Encoding encoding : {TestServer::Encoding::None, TestServer::Encoding::Gzip}) {
            DownloadFixture fx;
            fx.server.set_encoding(encoding);
            fx.server.put(DownloadFixture::served(c.name), mark + c.body);
            fx.f.RetrieveDataFile(c.name, c.name);
            EXPECT_EQ(test::read_file(fx.base_path(c.name)), c.stored) << c.name;
        }
    }
}

} // namespace
} // namespace corvane
