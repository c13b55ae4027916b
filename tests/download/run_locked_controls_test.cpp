// The controls whose values a download run reads are locked for the run's whole length, whatever the
// run's own procedures do to their state, and get back their own state afterwards.
#include "tests/download/run_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane {
namespace {

using test::list_file;
using test::write_file;

TEST(DownloadRun, ControlsReadByTheRunAreLockedDuringItAndKeepTheirOwnStateAfterIt) {
    // List 7 fixes its periods: their boxes are disabled while it is loaded, and stay so after the run.
    struct Case {
        const char* list;
        bool periods_enabled_after;
    };
    for (const Case c : {Case{"1", true}, Case{"7", false}}) {
        SCOPED_TRACE(c.list);
        test::ServedFormFixture f;
        f.form->DownloadCompleteMessageNo.set_value(true);
        f.form->SystemMessagesNo.set_value(true);
        f.serve("CVCSV_System.txt", "-1\r\n\r\nexit\r\n");
        f.serve("Update-Daily.csv", "");
        write_file(f.form->RootDirectory + "Masterfile2.csv", {"SPDR S&P 500 (SPY),SPY"});
        write_file(f.list_dir + "Download" + c.list + ".csv",
                   list_file("eSignal", "1000", {"SPDR S&P 500 (SPY),SPY"}));
        Form1& form = *f.form;
        std::string list = c.list;
        list == "1" ? form.DownloadList1_Click() : form.DownloadList7_Click();
        ASSERT_EQ(form.ListNumber, list);
        // A box the user left disabled for another reason stays disabled.
        form.OHLCVV.set_enabled(false);

        std::vector<Control*> read_by_run{&form.PaidSubscriptionPlus,
                                          &form.PaidAllUS,
                                          &form.UserName,
                                          &form.Password,
                                          &form.IPAddress,
                                          &form.PathToDataFiles,
                                          &form.PathToLists,
                                          &form.BrowseToDownloadPath,
                                          &form.VendoreSignal,
                                          &form.VendorOther,
                                          &form.DailyInterval,
                                          &form.QuarterlyInterval,
                                          &form.AllPeriodsForceFull,
                                          &form.ForceFullDownload,
                                          &form.MakeMetaStockPxFiles,
                                          &form.OHLCVV,
                                          &form.Stat3File2,
                                          &form.PathToMSPxFiles,
                                          &form.BrowseToMSPxFilePath,
                                          &form.AutoCreateOneStatFiles,
                                          &form.Above200ma,
                                          &form.PeriodStatFilename,
                                          &form.DateFormatMMDDYYYY,
                                          &form.MaxFilenameLength,
                                          &form.ReplaceZeroValues,
                                          &form.RunWithAllDaily,
                                          &form.ClearAllStatFiles};
        int checks = 0;
        f.tp.events.on_events = [&] {
            if (!form.RunInProgress) return;
            ++checks;
            for (Control* control : read_by_run)
                EXPECT_FALSE(control->enabled()) << control->name();
            for (Control* control : std::initializer_list<Control*>{&form.Exit1, &form.Exit3, &form.Exit6,
                                                                    &form.SaveToINI, &form.GenerateLogFile})
                EXPECT_TRUE(control->enabled()) << control->name();
            // The run saves the list, and the list captions enable the period boxes of a user list
            // again (after the lock was taken): they stay locked all the same.
            for (Control* period : {&form.DailyInterval, &form.WeeklyInterval})
                EXPECT_FALSE(period->enabled()) << period->name();
        };
        form.DownLoadButton_Click();
        f.tp.events.on_events = nullptr;
        EXPECT_GT(checks, 0);
        EXPECT_FALSE(form.RunInProgress);
        for (Control* control : read_by_run) {
            EXPECT_FALSE(control->locked()) << control->name();
            bool expected = control != &form.OHLCVV;
            if (control == &form.DailyInterval || control == &form.QuarterlyInterval)
                expected = c.periods_enabled_after;
            EXPECT_EQ(control->enabled(), expected) << control->name();
        }
    }
}

} // namespace
} // namespace corvane
