// The notification at the end of an unattended start, through the platform's notifier as the program
// wires it: a start from RunListNum.txt through Form_Load against the test data server, on an
// installation of its own. A run that fails, cannot start or is refused notifies once with its
// summary line; a clean run does not. The next interactive start tells of the failure, once.
#include "tests/download/run_fixture.h"

#include "history/run_history.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using test::list_file;
using test::run_heading;
using test::run_row;
using test::write_file;
using test::write_raw;

// The installation's settings, list 2 of one issue and the service's files; the program is
// started as the launcher starts it, with the list in RunListNum.txt.
struct UnattendedStart : test::ServerFirst {
    test::TempInstall install;
    std::string program_dir = install.program_dir();

    UnattendedStart() {
        const std::string update_key = std::string("SPY").append(12, ' ') + " ";
        std::string full = run_heading() + "\r\n", update;
        for (int day = 1; day <= 10; ++day)
            full += run_row('D', day) + "\r\n";
        for (int day = 9; day <= 12; ++day)
            update += update_key + run_row('D', day) + "\r\n";
        server.put("/corvanefiles/data/SPYDaily-CompositeStats.csv", full);
        server.put("/corvanefiles/data/Update-Daily.csv", update);
        server.put("/corvanefiles/data/Masterfile2.csv", "SPDR S&P 500 (SPY),SPY\r\n");
        server.put("/corvanefiles/data/CVCSV_System.txt", "-1\r\n\r\nexit\r\n");
        write_file(program_dir + "Download2.csv", list_file("eSignal", "1000", {"SPDR S&P 500 (SPY),SPY"}));
    }
    void settings(const std::string& user, const std::string& password) {
        write_file(program_dir + "Feedlet.ini",
                   {"UserName," + user, "Password," + password, "IPAddress," + server.address(),
                    "PathToDataFiles,CSVFiles/", "DownloadCompleteMessageYes,False",
                    "DownloadCompleteMessageNo,True", "SystemMessagesYes,False", "SystemMessagesNo,True"});
    }
    // One start of the program with the list in RunListNum.txt; its exit status.
    int start(test::TestPlatform& tp, int list) {
        write_raw(program_dir + "RunListNum.txt", std::to_string(list) + "\r\n");
        Form1 form(tp.platform, program_dir);
        try {
            form.Form_Load();
        } catch (const test::ProgramEnded&) {
            return tp.ending.last_status;
        }
        ADD_FAILURE() << "the unattended start of list " << list << " did not end the program";
        return -1;
    }
    // The boxes of the next interactive start once its window is shown, with that title.
    std::vector<test::RecordedBox> interactive_start(const std::string& title) {
        write_raw(program_dir + "RunListNum.txt", "0\r\n");
        test::TestPlatform tp;
        Form1 form(tp.platform, program_dir);
        form.DeferStartupRefresh = true;
        form.Form_Load();
        form.AfterWindowShown();
        std::vector<test::RecordedBox> boxes;
        for (const test::RecordedBox& box : tp.dialogs.boxes)
            if (box.title == title) boxes.push_back(box);
        return boxes;
    }
};

bool holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(RunNotification, FailedNotStartedAndRefusedRunsNotifyOnceWithTheirSummaryACleanRunNever) {
    enum class Fault { None, WrongPassword, NoLogin, InstallationInUse };
    struct Case {
        const char* what;
        Fault fault;
        int status;
        const char* notified; // a part of the one notification's text; none for nullptr
    };
    const Case cases[] = {
        {"a clean run", Fault::None, 0, nullptr},
        {"a run the service refuses", Fault::WrongPassword, Form1::kExitFilesFailed,
         "0 files updated, 1 failed"},
        {"a run without a login", Fault::NoLogin, Form1::kExitRunNotStarted, "the download did not start"},
        {"a run while another program holds the installation", Fault::InstallationInUse,
         Form1::kExitInstallationInUse, "another CorvaneSync program is running on this installation"},
    };
    for (const Case& c : cases) {
        UnattendedStart s;
        s.settings(c.fault == Fault::NoLogin ? "" : "subscriber",
                   c.fault == Fault::WrongPassword ? "wrong" : "s3cret");
        test::TestPlatform tp;
        test::TestPlatform holder_platform;
        if (c.fault == Fault::InstallationInUse) {
            ASSERT_TRUE(holder_platform.lock.try_lock(s.program_dir + "corvanesync.lock")) << c.what;
        }
        EXPECT_EQ(s.start(tp, 2), c.status) << c.what;

        // The run's summary: the last line on standard error, or the refusal's own line.
        ASSERT_FALSE(tp.console.lines.empty()) << c.what;
        const std::string& summary = tp.console.lines.back();
        if (!c.notified) {
            EXPECT_TRUE(tp.notifier.sent.empty()) << c.what << ": " << tp.notifier.sent[0].body;
            EXPECT_TRUE(holds(summary, "1 file updated, 0 failed")) << summary;
            EXPECT_FALSE(fs::exists(path_of(s.program_dir + "RunHistory" + kSep + "UntoldFailure.start")))
                << c.what;
            EXPECT_TRUE(s.interactive_start("CorvaneSync Unattended Run").empty()) << c.what;
            continue;
        }
        ASSERT_EQ(tp.notifier.sent.size(), 1u) << c.what;
        EXPECT_EQ(tp.notifier.sent[0].summary, "CorvaneSync unattended run") << c.what;
        EXPECT_EQ(tp.notifier.sent[0].body, summary) << c.what;
        EXPECT_TRUE(holds(summary, c.notified)) << c.what << ": " << summary;

        // The next interactive start tells of it once, with the summary the run history kept.
        if (c.fault == Fault::InstallationInUse) holder_platform.lock.release();
        const std::vector<RunRecord> records = read_run_history(s.program_dir + "RunHistory.csv");
        ASSERT_EQ(records.size(), 1u) << c.what;
        EXPECT_EQ(records[0].status, c.status) << c.what;
        const std::vector<std::string> kept =
            read_failure_lines(s.program_dir + "RunHistory" + kSep, records[0].start);
        ASSERT_FALSE(kept.empty()) << c.what;
        const std::vector<test::RecordedBox> told = s.interactive_start("CorvaneSync Unattended Run");
        ASSERT_EQ(told.size(), 1u) << c.what;
        EXPECT_TRUE(holds(told[0].text, "The latest unattended run, started " + records[0].start +
                                            ", did not end well:\r" + kept[0] + "\r"))
            << told[0].text;
        if (c.fault != Fault::InstallationInUse) {
            EXPECT_EQ(kept[0], summary) << c.what;
        }
        EXPECT_TRUE(s.interactive_start("CorvaneSync Unattended Run").empty()) << c.what << ": told twice";
    }
}

} // namespace
} // namespace corvane
