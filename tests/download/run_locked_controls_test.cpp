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

// Looks at a run from inside, through a hook that fires while the program handles events, and
// checks what the window allows at that moment. The first test reads the controls' state: the lock
// is kept apart from a control's own enabled state, which must show through again after the run.
// The second tries to change the loaded list by clicks and by direct calls, and both must be
// refused. Both tests load their list before the run and count how often the hook got to work,
// because a hook that stayed idle would let them pass unchecked.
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
        // The list is loaded by its button's procedure, not by setting ListNumber, because the
        // loading is what disables the period boxes for list 7.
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
            // These controls are outside the lock and must stay usable, which shows that the run
            // does not simply disable the whole window.
            for (Control* control : std::initializer_list<Control*>{&form.Exit1, &form.Exit3, &form.Exit6,
                                                                    &form.SaveToINI, &form.GenerateLogFile})
                EXPECT_TRUE(control->enabled()) << control->name();
            // The run saves the list, and the list captions enable the period boxes of a user list
            // again (after the lock was taken): they stay locked all the same.
            for (Control* period : {&form.DailyInterval, &form.WeeklyInterval})
                EXPECT_FALSE(period->enabled()) << period->name();
        };
        form.DownLoadButton_Click();
        // The hook refers to locals of this loop body that are destroyed before f, so it is taken
        // off as soon as the run is over.
        f.tp.events.on_events = nullptr;
        EXPECT_GT(checks, 0);
        EXPECT_FALSE(form.RunInProgress);
        for (Control* control : read_by_run) {
            // Testing enabled() alone would not be enough: OHLCVV is disabled for its own reason,
            // so a lock left on it would go unnoticed.
            EXPECT_FALSE(control->locked()) << control->name();
            // A control should be enabled again, with exceptions: OHLCVV was disabled before the
            // run, and the Daily and Quarterly boxes follow the list, enabled for list 1 and
            // disabled for list 7.
            bool expected = control != &form.OHLCVV;
            if (control == &form.DailyInterval || control == &form.QuarterlyInterval)
                expected = c.periods_enabled_after;
            EXPECT_EQ(control->enabled(), expected) << control->name();
        }
    }
}

TEST(DownloadRun, LoadedListCannotBeEditedDuringTheRun) {
    test::ServedFormFixture f;
    f.form->DownloadCompleteMessageNo.set_value(true);
    f.form->SystemMessagesNo.set_value(true);
    f.serve("CVCSV_System.txt", "-1\r\n\r\nexit\r\n");
    f.serve("Update-Daily.csv", "");
    // The list holds two of the master file's three issues, so DIA is left as one that an edit
    // could add.
    const std::vector<std::string> issues{"SPDR S&P 500 (SPY),SPY", "Invesco QQQ (QQQ),QQQ"};
    write_file(f.form->RootDirectory + "Masterfile2.csv", {"SPDR S&P 500 (SPY),SPY", "Invesco QQQ (QQQ),QQQ", "Dow (DIA),DIA"});
    write_file(f.list_dir + "Download1.csv", list_file("eSignal", "1000", issues));
    Form1& form = *f.form;
    form.DownloadList1_Click();
    // The fixture selected the data set before the master file was written; after this call List5
    // must show its three issues.
    form.SelectDataSet();
    ASSERT_EQ(form.List6.items(), issues);
    ASSERT_EQ(form.List5.count(), 3);

    int checks = 0;
    f.tp.events.on_events = [&] {
        // One pass is enough, and the counter goes up before the clicks, so events they cause do
        // not start the checks again.
        if (!form.RunInProgress || checks > 0) return;
        ++checks;
        // The caption and the number of dialogs are kept to show below that the refusals are
        // silent.
        const std::string caption = form.DownLoadButton.caption();
        std::size_t boxes = f.tp.dialogs.boxes.size();
        for (Control* locked : std::initializer_list<Control*>{&form.SaveDownloadList, &form.LoadDownloadFile,
                                                               &form.MoveAllToDownloadList, &form.ClearList,
                                                               &form.AddByString, &form.Text5, &form.List5,
                                                               &form.List6, &form.TestLogin})
            EXPECT_FALSE(locked->enabled()) << locked->name();
        // Every way of editing the list is refused, whether through its control or its procedure.
        for (Button* button : {&form.ClearList, &form.MoveAllToDownloadList, &form.AddByString,
                               &form.LoadDownloadFile, &form.SaveDownloadList})
            button->click();
        // A direct call does not depend on the button's disabled state, so each procedure must
        // refuse by itself while a run is in progress.
        form.ClearList_Click();
        form.MoveAllToDownloadList_Click();
        form.Text5.set_text("DIA");
        form.AddByString_Click();
        form.List5.set_selected(2, true);
        EXPECT_EQ(form.List5_OLEStartDrag(), "");
        form.List6_OLEDragDrop("2");
        // An item is selected first, so that the double click and the key have something to act
        // on.
        form.List6.set_selected(0, true);
        form.List6_DblClick();
        form.List6_KeyUp(46, 0);
        EXPECT_EQ(form.List6.items(), issues);
        EXPECT_EQ(form.DownLoadButton.caption(), caption);
        EXPECT_EQ(f.tp.dialogs.boxes.size(), boxes);
    };
    form.DownLoadButton_Click();
    f.tp.events.on_events = nullptr;
    EXPECT_EQ(checks, 1);
    // The run saves the list to its file, so an edit that got through would show up here too.
    EXPECT_EQ(test::read_lines(f.list_dir + "Download1.csv"), list_file("eSignal", "1000", issues));
    // After the run the list can be edited again.
    form.ClearList.click();
    EXPECT_EQ(form.List6.count(), 0);
}

} // namespace
} // namespace corvane
