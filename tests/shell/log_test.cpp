// The log file: the settings snapshot, the step lines and the switch that is never saved.
#include "tests/support/fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace corvane {
namespace {

using test::FormFixture;
using test::read_file;
using test::read_lines;

// Sets by hand the few values the log needs from start-up, so these tests can write a log without
// running Form_Load. The base fixture is built first, so form and install are ready when this
// constructor uses them.
struct LogFixture : FormFixture {
    LogFixture() {
        form->ProgramDirectory = install.program_dir();
        form->RootDirectory = install.root();
        form->PeriodName = "Not Set";
    }
};

TEST(LogSettings, WritesTheSixteenSnapshotLines) {
    LogFixture f;
    f.form->PathToDataFiles.set_text(f.install.root() + "CSVFiles/");
    f.form->PathToLists.set_text("");
    f.form->ImplementSpecialFunctions.set_value(1);
    f.form->PathToMSPxFiles.set_text("/ms/");
    f.form->UserName.set_text("subscriber");
    f.form->Password.set_text("a very long secret password");
    f.form->RetryNumber.set_text("3");
    f.form->DownloadCompleteMessageNo.set_value(true);
    f.form->LogSettings();
    // The whole file is compared, so a changed order, label or space fails the test, as does a
    // missing blank line at the end. The password has 27 characters but shows as eight asterisks,
    // so the log does not give away its length.
    EXPECT_EQ(read_lines(f.form->LogFilePath()), (std::vector<std::string>{
                                                     "11/3/2012",
                                                     "",
                                                     "ProgramDirectory:  " + f.install.program_dir(),
                                                     "PathToDataFiles.Text:  :" + f.install.root() + "CSVFiles/",
                                                     "PathToLists.Text:  ",
                                                     "ImplementSpecialFunctions.Value:   1",
                                                     "MakeMetaStockPxFiles.Value:   0",
                                                     "PathToMSPxFiles.Text:  /ms/",
                                                     "UserName.Text:  subscriber",
                                                     "Password.Text:  ********",
                                                     "RetryNumber.Text:  3",
                                                     "DownloadCompleteMessageYes.Value:  False",
                                                     "DownloadCompleteMessageNo.Value:  True",
                                                     "SystemMessagesYes.Value:  True",
                                                     "SystemMessagesNo.Value:  False",
                                                     "",
                                                 }));
    EXPECT_EQ(read_file(f.form->LogFilePath()).find("secret"), std::string::npos);
    f.form->Password.set_text("");
    f.form->LogSettings();
    // This also shows that LogSettings replaces the file. Had it appended, index 9 would still be
    // the masked line of the first snapshot. An empty password gives an empty value, not
    // asterisks.
    EXPECT_EQ(read_lines(f.form->LogFilePath())[9], "Password.Text:  ");
}

TEST(WriteLog, AddsTimedLinesOnlyWhileLoggingIsOn) {
    LogFixture f;
    f.form->LogSettings();
    std::string snapshot = read_file(f.form->LogFilePath());
    f.form->WriteLog("ignored", "Daily");
    EXPECT_EQ(read_file(f.form->LogFilePath()), snapshot);

    f.form->GenerateLogFile.set_value(1); // a new log begins with a snapshot
    f.form->WriteLog("DownLoadButton_Click", "Not Set");
    f.form->WriteLog("OpenDownloadList", "");
    f.form->WriteLog("", "");
    auto lines = read_lines(f.form->LogFilePath());
    // The snapshot takes 16 lines, indexes 0 to 15, and the three WriteLog calls add 16 to 18. An
    // empty period or text still gets its line with both separators, which explains the double
    // space at index 17.
    ASSERT_EQ(lines.size(), 19u);
    EXPECT_EQ(lines[16], "9:05:07 PM - Not Set - DownLoadButton_Click");
    EXPECT_EQ(lines[17], "9:05:07 PM -  - OpenDownloadList");
    EXPECT_EQ(lines[18], "9:05:07 PM -  - ");

    f.form->GenerateLogFile.set_value(0); // switching off also starts a fresh snapshot
    f.form->WriteLog("after", "Daily");
    // The three step lines are gone with the old log, and "after" was not written because logging
    // is off, which leaves only the new snapshot.
    EXPECT_EQ(read_lines(f.form->LogFilePath()).size(), 16u);
}

// Switching logging on already tries to write a snapshot, so both calls meet the missing
// directory. Neither may throw, and neither may create the directory.
TEST(WriteLog, UnwritableLogNeverStopsTheProgram) {
    LogFixture f;
    f.form->ProgramDirectory = f.install.root() + "missing/";
    EXPECT_NO_THROW(f.form->GenerateLogFile.set_value(1));
    EXPECT_NO_THROW(f.form->WriteLog("line", "Daily"));
    EXPECT_FALSE(std::filesystem::exists(f.install.root() + "missing"));
}

TEST(WriteLog, EveryStartBeginsWithLoggingOffAndAFreshLog) {
    FormFixture first;
    first.load_and_report_end();
    first.form->GenerateLogFile.set_value(1);
    first.form->WriteLog("from the first start", "Not Set");
    // The second form shares the first one's platform, and with it the lock object, so its load
    // goes through although the first form still exists.
    Form1 second(first.tp.platform, first.install.program_dir());
    second.Form_Load();
    EXPECT_EQ(second.GenerateLogFile.value(), 0);
    auto lines = read_lines(second.LogFilePath());
    // Exactly the snapshot is left: the line of the first start is gone, and the second load added
    // no step lines of its own.
    EXPECT_EQ(lines.size(), 16u);
    EXPECT_EQ(read_file(second.LogFilePath()).find("from the first start"), std::string::npos);
}

TEST(WriteLog, PasswordNeverReachesTheLog) {
    FormFixture f;
    test::write_file(f.install.program_dir() + "Feedlet.ini", {"UserName,someone", "Password,Pa55-w0rd!"});
    f.load_and_report_end();
    // Loading leaves logging off, so it is switched on afterwards. Saving, loading and the
    // snapshot then all handle the password while the log is being written.
    f.form->GenerateLogFile.set_value(1);
    f.form->SaveToINI_Click();
    f.form->LoadINI();
    f.form->LogSettings();
    std::string log = read_file(f.form->LogFilePath());
    EXPECT_EQ(log.find("Pa55-w0rd!"), std::string::npos);
    // Finding the masked line proves that the log was written and includes the password entry, so
    // the check above cannot pass merely because the file is empty.
    EXPECT_NE(log.find("Password.Text:  ********"), std::string::npos);
}

} // namespace
} // namespace corvane
