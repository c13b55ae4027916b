// The download run's checks, its error line, the emptying of the MetaStock directories and the
// refusal of a second run while one is in progress.
#include "tests/download/run_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using test::list_file;
using test::read_lines;
using test::write_file;

// Sets up a run that meets the login, list, vendor and period checks, so that a test can spoil one
// condition or put one obstacle in its way. The tests start the run through DownLoadButton_Click
// and judge it from outside: by the recorded dialogs, the log steps, the server's requests and the
// files on disk. The completion message is turned off here, so a dialog that shows up comes from a
// check. Cases in a loop build a new fixture each, because log lines add up from one run to the
// next.
struct CheckFixture : test::ServedFormFixture {
    CheckFixture() {
        form->ListNumber = "2";
        form->VendoreSignal.set_value(true);
        form->DailyInterval.set_value(1);
        write_file(list_dir + "Download2.csv", list_file("eSignal", "1000", {}));
        write_file(install.root() + "Masterfile2.csv", {"SPDR S&P 500 (SPY),SPY"});
        serve("Masterfile2.csv", "SPDR S&P 500 (SPY),SPY\r\n");
        serve("Update-Daily.csv", "");
        serve("CVCSV_System.txt", "-1\r\n");
        form->DownloadCompleteMessageNo.set_value(true);
    }
    std::string settings() const { return install.program_dir() + "Feedlet.ini"; }
};

TEST(DownloadRunChecks, MissingLoginStopsBeforeAnythingIsSaved) {
    struct Case {
        const char* user;
        const char* password;
    };
    // An empty field and the untouched prompt text both count as missing, and one good field does
    // not make up for the other.
    const Case cases[] = {
        {"", "pw"}, {"someone", ""}, {"Enter username here", "pw"}, {"someone", "Enter password here"}};
    for (const Case& c : cases) {
        CheckFixture f;
        f.form->UserName.set_text(c.user);
        f.form->Password.set_text(c.password);
        f.form->ListNumber = "0"; // the login is checked first
        f.form->DownLoadButton_Click();
        // Exactly one box: list number "0" would fail its own check too, so a second message would
        // show that the run went on past the login. The ASSERT also protects the index 0 below.
        ASSERT_EQ(f.tp.dialogs.boxes.size(), 1u) << c.user << "/" << c.password;
        EXPECT_EQ(f.tp.dialogs.boxes[0].text, "Please enter your username and password.");
        EXPECT_EQ(f.tp.dialogs.boxes[0].title, "Your Subscription Type");
        EXPECT_EQ(f.tp.dialogs.boxes[0].icon, Icon::Critical);
        EXPECT_EQ(f.tp.dialogs.boxes[0].buttons, Buttons::OK);
        EXPECT_EQ(f.form->SSTab1.selected(), 2);
        // The login is checked ahead of the save, so a refused login leaves no Feedlet.ini; the
        // next test expects the file to be there.
        EXPECT_FALSE(fs::exists(f.settings()));
        EXPECT_TRUE(f.server.requests().empty());
        EXPECT_FALSE(f.form->RunInProgress);
        auto steps = f.log_steps();
        // A step begins with the period name, which the fixture sets to "Not Set". The first entry
        // has neither a name nor a step, so just the separator is left of it.
        ASSERT_GE(steps.size(), 3u);
        EXPECT_EQ(steps[0], " - ");
        EXPECT_EQ(steps[1], "Not Set - DownLoadButton_Click");
        EXPECT_EQ(steps[2], "Not Set - CheckUserNamePassword");
    }
}

TEST(DownloadRunChecks, ListVendorAndPeriodsAreCheckedInOrderAfterTheSettingsAreSaved) {
    struct Case {
        const char* what;
        bool list, vendor, period;
        const char* message;
    };
    // Each row meets one more condition than the row before and still fails the later ones. With
    // nothing set the list message must come, with the list set the vendor message, and so on,
    // which pins the order of the checks.
    const Case cases[] = {
        {"no list", false, false, false, "Please load a download list!"},
        {"no vendor", true, false, false, "Please select a Data Vendor!"},
        {"no period", true, true, false, "Please select at least one data period and start download again."},
    };
    for (const Case& c : cases) {
        CheckFixture f;
        if (!c.list) f.form->ListNumber = "0";
        if (!c.vendor) {
            f.form->VendoreSignal.set_value(false);
            f.form->VendorOther.set_value(false);
        }
        if (!c.period) f.form->DailyInterval.set_value(0);
        f.form->DownLoadButton_Click();
        ASSERT_EQ(f.tp.dialogs.boxes.size(), 1u) << c.what;
        EXPECT_EQ(f.tp.dialogs.boxes[0].text, c.message) << c.what;
        EXPECT_EQ(f.tp.dialogs.boxes[0].title, "CorvaneSync") << c.what;
        EXPECT_EQ(f.tp.dialogs.boxes[0].buttons, Buttons::OK) << c.what;
        // The settings are saved before these three checks, so a refused run still leaves
        // Feedlet.ini, but it stops before the first request and before the Base directory is
        // made.
        EXPECT_TRUE(fs::exists(f.settings())) << c.what;
        EXPECT_TRUE(f.server.requests().empty()) << c.what;
        EXPECT_FALSE(fs::exists(f.data_dir + "Base")) << c.what;
        EXPECT_FALSE(f.form->RunInProgress) << c.what;
        EXPECT_FALSE(f.logged("Not Set - DownLoadButton_Click - Complete!")) << c.what;
    }
}

TEST(DownloadRun, EmptiesTheMetaStockDirectoriesOfTheFullListsAndLogsErrorsWithoutStopping) {
    for (int list : {6, 7}) {
        CheckFixture f;
        f.form->ListNumber = std::to_string(list);
        std::string ms = f.install.root() + "MS/";
        f.form->PathToMSPxFiles.set_text(ms);
        f.form->MakeMetaStockPxFiles.set_value(1);
        for (const char* period : {"Daily", "Monthly", "Quarterly"}) {
            write_file(ms + period + "/SPY.dat", {"x"});
            write_file(ms + period + "/EMASTER", {"x"});
            // A file one level down shows that the emptying removes the files directly in a period
            // directory and leaves subdirectories with their contents.
            write_file(ms + period + "/Keep/inner.dat", {"kept"});
        }
        // Weekly is missing; for list 7 it is passed over with a logged error.
        for (const char* batch : {"MakePxFiles.bat", "MakeEqWtPxFiles.bat", "MakeFile1PxFiles.bat",
                                  "MakeFile2PxFiles.bat", "MakeFile3PxFiles.bat"})
            write_file(f.list_dir + batch, {"old line"});
        f.form->DownLoadButton_Click();

        // Lists files and subdirectories alike, sorted because directory iteration has no fixed
        // order; an emptied directory therefore gives exactly {"Keep"}.
        auto files_in = [&](const std::string& period) {
            std::vector<std::string> names;
            for (const auto& e : fs::directory_iterator(ms + period))
                names.push_back(e.path().filename().string());
            std::sort(names.begin(), names.end());
            return names;
        };
        EXPECT_EQ(files_in("Daily"), std::vector<std::string>{"Keep"}) << list;
        EXPECT_EQ(read_lines(ms + "Daily/Keep/inner.dat"), std::vector<std::string>{"kept"});
        // List 7 empties Monthly and Quarterly as well, even with Weekly missing. List 6 touches
        // just Daily, so its Monthly directory keeps SPY.dat, EMASTER and Keep, the 3 entries
        // expected below.
        if (list == 7) {
            EXPECT_EQ(files_in("Monthly"), std::vector<std::string>{"Keep"});
            EXPECT_EQ(files_in("Quarterly"), std::vector<std::string>{"Keep"});
            EXPECT_FALSE(fs::exists(ms + "Weekly"));
            bool missing_logged = false;
            for (const std::string& step : f.log_steps())
                missing_logged |= step.find("DownLoadButton_Click Error Number  76 - Path not found: " + ms +
                                            "Weekly") != std::string::npos;
            EXPECT_TRUE(missing_logged);
        } else {
            EXPECT_EQ(files_in("Monthly").size(), 3u);
        }
        for (const char* batch : {"MakePxFiles.bat", "MakeEqWtPxFiles.bat", "MakeFile1PxFiles.bat",
                                  "MakeFile2PxFiles.bat", "MakeFile3PxFiles.bat"})
            EXPECT_EQ(fs::file_size(f.list_dir + batch), 0u) << batch;
        EXPECT_TRUE(f.logged(" - DownLoadButton_Click - Complete!") ||
                    f.logged("Quarterly - DownLoadButton_Click - Complete!"))
            << list;
        EXPECT_FALSE(f.form->RunInProgress);
    }
}

TEST(DownloadRun, PathFileAccessErrorGetsTheMetaStockHint) {
    CheckFixture f;
    f.form->ListNumber = "6";
    std::string ms = f.install.root() + "MS/";
    f.form->PathToMSPxFiles.set_text(ms);
    f.form->MakeMetaStockPxFiles.set_value(1);
    fs::create_directories(ms +
                           "Daily/temp.txt"); // in the way of the file that keeps the directory non-empty
    write_file(ms + "Daily/SPY.dat", {"x"});
    f.form->DownLoadButton_Click();
    EXPECT_FALSE(fs::exists(ms + "Daily/SPY.dat"));
#ifdef _WIN32
    // Windows gives its own reason ("Access denied") for a directory in the file's place.
    const std::string begin =
        "Not Set - DownLoadButton_Click Error Number  75 - Path/File access error: cannot write " + ms +
        "Daily" + kSep + "temp.txt: ";
    const std::string end = " - this is probably caused by an open MetaStock chart or function.";
    bool logged = false;
    // A match needs the fixed beginning, the fixed ending and at least one character between them;
    // the length test also keeps the two from overlapping in a short line.
    for (const std::string& step : f.log_steps())
        logged = logged || (step.rfind(begin, 0) == 0 && step.size() > begin.size() + end.size() &&
                            step.compare(step.size() - end.size(), end.size(), end) == 0);
    EXPECT_TRUE(logged);
#else
    EXPECT_TRUE(f.logged(
        "Not Set - DownLoadButton_Click Error Number  75 - Path/File access error: cannot write " + ms +
        "Daily/temp.txt: Is a directory - this is probably caused by an open MetaStock chart or "
        "function."));
#endif
    EXPECT_TRUE(f.logged(" - DownLoadButton_Click - Complete!"));
}

TEST(DownloadRun, ASecondRunCannotStartWhileOneIsInProgress) {
    CheckFixture f;
    f.serve("Update-Daily.csv", "");
    bool checked = false;
    // The hook runs when the program handles events in the middle of a run, the moment at which a
    // user's click could get in.
    f.tp.events.on_events = [&] {
        // The flag is set before the clicks, so the hook does its work once even if a click leads
        // to another round of events.
        if (checked || !f.form->RunInProgress) return;
        checked = true;
        for (Button* b : {&f.form->DownLoadButton, &f.form->DownloadList1, &f.form->DownloadList7,
                          &f.form->MakeList1StatFiles, &f.form->MakeAllPeriodsStatFiles})
            EXPECT_FALSE(b->enabled()) << b->name();
        std::string list_before = f.form->ListNumber;
        f.form->DownLoadButton.click();
        f.form->DownloadList3.click();
        f.form->DownLoadButton_Click(); // a direct call is refused as well
        EXPECT_EQ(f.form->ListNumber, list_before);
    };
    f.form->DownloadList5.set_enabled(false); // a button the run found disabled stays so
    f.form->DownLoadButton_Click();
    EXPECT_TRUE(checked);
    EXPECT_FALSE(f.form->RunInProgress);
    EXPECT_TRUE(f.form->DownLoadButton.enabled());
    EXPECT_TRUE(f.form->DownloadList3.enabled());
    EXPECT_TRUE(f.form->MakeAllDailyStatFiles.enabled());
    EXPECT_FALSE(f.form->DownloadList5.enabled());
    // Counts the steps that mark a run's start. The refused click and the refused direct call must
    // leave none, so the sum stays 1.
    int runs = 0;
    for (const std::string& step : f.log_steps())
        runs += step == "Not Set - DownLoadButton_Click";
    EXPECT_EQ(runs, 1);
    // After the run a click starts the next one.
    f.form->DownLoadButton.click();
    // Just the ending is compared, because the second run starts with whatever period name the
    // first one left. "DownLoadButton_Click" has 20 characters, and lines ending in "Complete!"
    // are not counted.
    runs = 0;
    for (const std::string& step : f.log_steps())
        runs += step.size() > 20 && step.substr(step.size() - 20) == "DownLoadButton_Click";
    EXPECT_EQ(runs, 2);
}

} // namespace
} // namespace corvane
