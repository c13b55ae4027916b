// The captions and states that follow the loaded list, and the count of data files behind them.
#include "tests/lists/lists_fixture.h"

namespace corvane::test {
namespace {

// Checks what the form shows and counts once a list is chosen: button captions, visible and
// enabled controls, and the number of data files. Tests write a master file and list files first,
// then click a list button or call CalculateMaxCounter directly. The constructor supplies a master
// file of three issues, which some tests replace. User lists count their saved items, while lists
// 6 and 7 count the issues of the master file, in both cases for each checked period.
class Captions : public ListsTest {
protected:
    Captions() { write_master({"Alpha Index (ALP),$ALP", "NYSE Composite,$NYA", "Beta Fund,BETA"}); }
    // Builds the lines of a list file: the eSignal line, four period lines and then the items.
    // Each character of flags goes to one period in the order daily, weekly, monthly, quarterly,
    // so "1100" gives DailyInterval,1 and WeeklyInterval,1 and leaves the other two at 0. The text
    // needs four characters, one for each period.
    static std::vector<std::string> list_lines(const std::string& flags, const std::vector<std::string>& items) {
        std::vector<std::string> lines = {"eSignal,eSignal"};
        const char* names[] = {"DailyInterval,", "WeeklyInterval,", "MonthlyInterval,", "QuarterlyInterval,"};
        for (int i = 0; i < 4; ++i) lines.push_back(names[i] + flags.substr(static_cast<std::size_t>(i), 1));
        lines.insert(lines.end(), items.begin(), items.end());
        return lines;
    }
    // A user list keeps the three action buttons in view and its periods open to change, and the
    // save button has its small size. The type is the list's name as it appears inside the
    // captions, for example "Download List 2".
    void expect_user_list_layout(const std::string& type) {
        EXPECT_EQ(form.DownloadProgressFrame.caption(), "Update Progress");
        EXPECT_EQ(form.Frame2.caption(), "Start Download");
        for (Control* c : std::initializer_list<Control*>{&form.MoveAllToDownloadList, &form.LoadDownloadFile,
                                                          &form.ClearList})
            EXPECT_TRUE(c->visible()) << c->name();
        for (Control* c : std::initializer_list<Control*>{&form.DailyInterval, &form.WeeklyInterval,
                                                          &form.MonthlyInterval, &form.QuarterlyInterval})
            EXPECT_TRUE(c->enabled()) << c->name();
        EXPECT_EQ(form.SaveDownloadList.caption(), "Save " + type + " Now");
        EXPECT_EQ(form.SaveDownloadList.place().width, 2535);
        EXPECT_EQ(form.SaveDownloadList.place().height, 255);
        EXPECT_EQ(form.MoveAllToDownloadList.caption(), "Move All To " + type);
        EXPECT_EQ(form.LoadDownloadFile.caption(), "Restore " + type);
        EXPECT_EQ(form.ClearList.caption(), "Clear " + type);
    }
    // The counterpart for lists 6 and 7: the actions are hidden, the periods disabled and the save
    // button enlarged. The captions of the hidden buttons are checked all the same, because they
    // are still set from the list's name.
    void expect_fixed_list_layout(const std::string& type) {
        EXPECT_EQ(form.DownloadProgressFrame.caption(), "Update Progress");
        EXPECT_EQ(form.Frame2.caption(), "Start Download");
        for (Control* c : std::initializer_list<Control*>{&form.MoveAllToDownloadList, &form.LoadDownloadFile,
                                                          &form.ClearList})
            EXPECT_FALSE(c->visible()) << c->name();
        for (Control* c : std::initializer_list<Control*>{&form.DailyInterval, &form.WeeklyInterval,
                                                          &form.MonthlyInterval, &form.QuarterlyInterval})
            EXPECT_FALSE(c->enabled()) << c->name();
        EXPECT_EQ(form.SaveDownloadList.caption(), "Save " + type + " Download Settings");
        EXPECT_EQ(form.SaveDownloadList.place().width, 5175);
        EXPECT_EQ(form.SaveDownloadList.place().height, 615);
        EXPECT_EQ(form.MoveAllToDownloadList.caption(), "Move All To " + type);
        EXPECT_EQ(form.LoadDownloadFile.caption(), "Restore " + type);
        EXPECT_EQ(form.ClearList.caption(), "Clear " + type);
    }
};

TEST_F(Captions, UserListCountsSavedIssuesTimesPeriods) {
    // One saved item with two checked periods gives the 2 data files of the caption.
    write_list(2, list_lines("1100", {"Beta Fund,BETA"}));
    form.DownloadList2.click();
    EXPECT_EQ(form.DownLoadButton.caption(), "Update 2 Datafile(s) On Download List 2 Now");
    expect_user_list_layout("Download List 2");
}

TEST_F(Captions, FixedListsLockTheirPeriodsAndUseTheirOwnForceFullBox) {
    struct Case {
        int number;
        int all_daily_force, all_periods_force;
        const char* caption;
    };
    // Master file: three issues, one of them without quarterly data.
    const Case cases[] = {
        {6, 1, 0, "Force a Full Download On 3 Datafile(s) On 'All Daily' Periods List"},
        {6, 0, 1, "Update 3 Datafile(s) On 'All Daily' Periods Now"},
        {7, 1, 0, "Update 11 Datafile(s) On 'All Periods' Now"},
        {7, 0, 1, "Force a Full Download On 11 Datafile(s) On 'All Periods' List"},
    };
    // Neither file holds items, so the counts come from the master file: 3 issues x 1 period = 3
    // for list 6, and 3 x 4 = 12 less one quarterly file = 11 for list 7.
    write_list(6, list_lines("1000", {}));
    write_list(7, list_lines("1111", {}));
    for (const Case& c : cases) {
        // In each case just one of the two boxes is on, so a list that followed the other list's
        // box would show the wrong wording.
        form.AllDailyForceFull.set_value(c.all_daily_force);
        form.AllPeriodsForceFull.set_value(c.all_periods_force);
        (c.number == 6 ? form.DownloadList6 : form.DownloadList7).click();
        EXPECT_EQ(form.DownLoadButton.caption(), c.caption);
        expect_fixed_list_layout(c.number == 6 ? "'All Daily' Periods" : "'All Periods'");
    }
}

TEST_F(Captions, SwitchingFromAFixedListBackShowsTheActionsAgain) {
    write_list(6, list_lines("1000", {}));
    write_list(1, list_lines("0010", {"Alpha Index (ALP),$ALP", "Beta Fund,BETA"}));
    // List 6 comes first because it hides the actions and locks the periods; the checks after list
    // 1 then show that these are restored and not merely left alone.
    form.DownloadList6.click();
    form.DownloadList1.click();
    EXPECT_EQ(form.DownLoadButton.caption(), "Update 2 Datafile(s) On Download List 1 Now");
    expect_user_list_layout("Download List 1");
}

TEST_F(Captions, UnsavedEditsLeaveTheCountUntilTheSave) {
    write_list(4, list_lines("1000", {"Beta Fund,BETA"}));
    form.DownloadList4.click();
    // The dropped text names rows 0 and 1 of the left list, so two issues join the saved one and
    // List6 holds three, while the caption still counts the single record in the file.
    form.List6_OLEDragDrop("0|1");
    EXPECT_EQ(form.List6.count(), 3);
    EXPECT_EQ(form.DownLoadButton.caption(), "Update 1 Datafile(s) On Download List 4 Now");
    // The save brings file and caption up to the edited list: 3 items x 1 period = 3.
    form.SaveDownloadList.click();
    EXPECT_EQ(form.DownLoadButton.caption(), "Update 3 Datafile(s) On Download List 4 Now");
}

TEST_F(Captions, AListActionReloadsTheLeftListAndDropsItsSelection) {
    write_list(1, list_lines("1000", {}));
    form.SelectDataSet();
    form.List5.set_selected(1, true);
    // The master file grows by one issue after the selection is made, so four items prove that the
    // click read the file again, and a row left selected would be one carried over from the old
    // content.
    write_master({"Alpha Index (ALP),$ALP", "NYSE Composite,$NYA", "Beta Fund,BETA", "New Issue,NEW"});
    form.DownloadList1.click();
    EXPECT_EQ(form.List5.count(), 4);
    for (int i = 0; i < form.List5.count(); ++i) EXPECT_FALSE(form.List5.selected(i));
}

// With all periods the user list gives 4 x 5 = 20 less three quarterly files = 17, and list 7
// gives 12 - 1 = 11. Quarterly alone on list 6 leaves 3 - 1 = 2, and no checked period gives 0.
TEST_F(Captions, CountLeavesOutQuarterlyFilesOfIssuesWithoutQuarterlyData) {
    struct Case {
        const char* list;
        const char* flags;
        std::int16_t count;
    };
    // The user list holds the three issues of the master file and $XAX and $COMPQ as well.
    const Case cases[] = {
        {"7", "1111", 4 * 3 - 1}, {"7", "1110", 3 * 3}, {"6", "0001", 3 - 1}, {"3", "1111", 4 * 5 - 3},
        {"3", "0100", 5},         {"3", "0000", 0},
    };
    write_list(3, list_lines("1111", {"Alpha Index (ALP),$ALP", "NYSE Composite,$NYA", "Beta Fund,BETA",
                                      "Amex Composite,$XAX", "Nasdaq Composite,$COMPQ"}));
    for (const Case& c : cases) {
        form.ListNumber = c.list;
        std::string flags = c.flags;
        // No list button is clicked, so the test sets the number and the boxes itself. The count
        // follows the boxes and not the flags in the file: list 3 is saved as "1111", yet "0100"
        // counts 5.
        form.DailyInterval.set_value(flags[0] - '0');
        form.WeeklyInterval.set_value(flags[1] - '0');
        form.MonthlyInterval.set_value(flags[2] - '0');
        form.QuarterlyInterval.set_value(flags[3] - '0');
        EXPECT_EQ(form.CalculateMaxCounter("Masterfile2.csv"), c.count) << c.list << " " << c.flags;
    }
}

TEST_F(Captions, CountOfAHeaderOnlyListIsZero) {
    // The file has only its five leading lines, which must not be taken for issues although a
    // period is checked.
    write_list(5, list_lines("1111", {}));
    form.ListNumber = "5";
    form.DailyInterval.set_value(1);
    EXPECT_EQ(form.CalculateMaxCounter("Masterfile2.csv"), 0);
}

TEST_F(Captions, CountLogsEveryRecordWhileLoggingIsOn) {
    write_list(1, list_lines("1000", {"Beta Fund,BETA"}));
    form.ListNumber = "1";
    start_logging();
    form.CalculateMaxCounter("Masterfile2.csv");
    auto lines = logged("");
    // Five leading lines and one item make six records. Each is logged with its second field
    // first, so "DailyInterval,1" appears as "1 - DailyInterval", and the item comes last at index
    // 5.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "Load List - eSignal - eSignal");
    EXPECT_EQ(lines[1], "Load List - 1 - DailyInterval");
    EXPECT_EQ(lines[5], "Load List - BETA - Beta Fund");
}

TEST_F(Captions, CountBeyondSixteenBitsRaisesOverflow) {
    // 8192 issues for four periods are 32768 data files, one more than the count holds.
    std::vector<std::string> master;
    for (int i = 0; i < 8192; ++i) master.push_back("Issue " + std::to_string(i) + ",SYM" + std::to_string(i));
    write_master(master);
    form.ListNumber = "7";
    for (CheckBox* b : {&form.DailyInterval, &form.WeeklyInterval, &form.MonthlyInterval, &form.QuarterlyInterval})
        b->set_value(1);
    try {
        form.CalculateMaxCounter("Masterfile2.csv");
        FAIL() << "no overflow";
    } catch (const AppError& e) {
        EXPECT_EQ(e.number(), err::Overflow);
        EXPECT_EQ(e.description(), "Overflow");
    }
    // One issue fewer fits exactly: 8191 x 4 = 32764.
    master.pop_back();
    // The second count runs on the same form, which also shows that the failed one leaves nothing
    // behind that would disturb it.
    write_master(master);
    EXPECT_EQ(form.CalculateMaxCounter("Masterfile2.csv"), 32764);
}

TEST_F(Captions, ListButtonWithAnOverflowingCountShowsZeroAndGoesOn) {
    std::vector<std::string> master;
    for (int i = 0; i < 8192; ++i) master.push_back("Issue " + std::to_string(i) + ",SYM" + std::to_string(i));
    write_master(master);
    write_list(7, list_lines("1111", {}));
    start_logging();
    form.DownloadList7.click();
    // The overflow is logged and not shown in a box; the caption falls back to 0 and the rest of
    // the layout is still set in full.
    EXPECT_EQ(form.DownLoadButton.caption(), "Update 0 Datafile(s) On 'All Periods' Now");
    expect_fixed_list_layout("'All Periods'");
    EXPECT_TRUE(boxes().empty());
    // The captions are set twice: after the load and by the list button.
    EXPECT_EQ(count_logged("ChangeCaptionsOnButtons Error Number  6 - Overflow", "Not Set"), 2);
    // The limit concerns the count of data files alone: the left list takes all 8192 issues.
    EXPECT_EQ(form.List5.count(), 8192);
}

} // namespace
} // namespace corvane::test
