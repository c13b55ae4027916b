// The choice of the data set and the loading of the left list from its master file.
#include "tests/lists/lists_fixture.h"

namespace corvane::test {
namespace {

using DataSets = ListsTest;

// Checks how the two subscription boxes choose the master file, the server folder and its label,
// and how the left list is filled from the chosen file. SelectDataSet does both, so tests write
// the master files before they call it. Changing a box reloads the list too, and a list button
// refreshes the download path.
TEST_F(DataSets, EachBoxCombinationSelectsItsSet) {
    struct Case {
        int plus, all_us;
        const char* master, *folder, *label;
    };
    // Folder and label have separate columns because they differ in letter case for the plus set,
    // DataAll against DataALL. With both boxes on, the US set wins.
    const Case cases[] = {
        {0, 0, "Masterfile2.csv", "/corvanefiles/data/", "/corvanefiles/data/"},
        {1, 0, "Masterfile1.csv", "/corvanefiles/DataAll/", "/corvanefiles/DataALL/"},
        {0, 1, "MasterfileUS.csv", "/corvanefiles/DataUS/", "/corvanefiles/DataUS/"},
        {1, 1, "MasterfileUS.csv", "/corvanefiles/DataUS/", "/corvanefiles/DataUS/"},
    };
    // The boxes' reactions keep them exclusive; without them both can be checked, as SelectDataSet
    // must still handle.
    form.PaidSubscriptionPlus.reaction = nullptr;
    form.PaidAllUS.reaction = nullptr;
    form.IPAddress.set_text("data.example.net:8080");
    for (const Case& c : cases) {
        form.PaidSubscriptionPlus.set_value(c.plus);
        form.PaidAllUS.set_value(c.all_us);
        form.SelectDataSet();
        EXPECT_EQ(form.MasterFileName, c.master) << c.plus << c.all_us;
        EXPECT_EQ(form.DownloadURLPath, std::string("data.example.net:8080") + c.folder) << c.plus << c.all_us;
        EXPECT_EQ(form.FullPath.caption(), c.label) << c.plus << c.all_us;
    }
}

TEST_F(DataSets, OnlyTheSelectedSetsMasterFileIsRead) {
    write_master({"Standard Index,$STD"});
    write_master({"Plus Index,$PLS"}, "Masterfile1.csv");
    write_master({"US Index,$USI"}, "MasterfileUS.csv");
    form.SelectDataSet();
    EXPECT_EQ(form.List5.items(), std::vector<std::string>{"Standard Index,$STD"});
    // The reactions are in place here, so setting a box is enough to reload the list. Each file
    // holds a different issue, which makes a read from the wrong one visible.
    form.PaidSubscriptionPlus.set_value(1);
    EXPECT_EQ(form.List5.items(), std::vector<std::string>{"Plus Index,$PLS"});
    form.PaidAllUS.set_value(1);
    EXPECT_EQ(form.List5.items(), std::vector<std::string>{"US Index,$USI"});
}

TEST_F(DataSets, MasterRecordsBecomeTrimmedItemsAndALastLineWithoutCommaIsLeftOut) {
    write_raw(fx.install.path("Masterfile2.csv"),
              " S&P 500 Index (SPX) , $SPX \r\nDow Jones Industrial Average (INDU),$INDU\r\n"
              "\"Quoted Fund\",QQQ\r\nLonely Last Line\r\n");
    form.SelectDataSet();
    EXPECT_EQ(form.List5.items(), (std::vector<std::string>{"S&P 500 Index (SPX),$SPX",
                                                             "Dow Jones Industrial Average (INDU),$INDU",
                                                             "Quoted Fund,QQQ"}));
    // The load reads each record into the current issue members.
    EXPECT_EQ(form.IssueName, "Lonely Last Line");
    // The last line has a name but no second field, so IssueSymbol still holds the value of the
    // record before it.
    EXPECT_EQ(form.IssueSymbol, "QQQ");
    EXPECT_TRUE(boxes().empty());
}

TEST_F(DataSets, MissingMasterFileEmptiesTheLeftListQuietly) {
    write_master({"One,$ONE", "Two,$TWO"});
    form.SelectDataSet();
    ASSERT_EQ(form.List5.count(), 2);
    // The file goes away after a good load, so the empty list below shows that old items are
    // dropped and not kept when there is nothing to read.
    std::filesystem::remove(fx.install.path("Masterfile2.csv"));
    start_logging();
    form.SelectDataSet();
    EXPECT_EQ(form.List5.count(), 0);
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(logged("Not Set"), std::vector<std::string>{"LoadMasterfile"});
}

TEST_F(DataSets, AnEditedServerAddressTakesEffectAtTheNextListAction) {
    write_master({"One,$ONE"});
    write_list(2, {"eSignal,eSignal", "DailyInterval,1", "WeeklyInterval,0", "MonthlyInterval,0",
                   "QuarterlyInterval,0"});
    form.IPAddress.set_text("old.example");
    form.SelectDataSet();
    // The path was put together from the address at the time of SelectDataSet; the edit alone
    // leaves it unchanged until the click.
    form.IPAddress.set_text("new.example:81");
    EXPECT_EQ(form.DownloadURLPath, "old.example/corvanefiles/data/");
    form.DownloadList2.click();
    EXPECT_EQ(form.DownloadURLPath, "new.example:81/corvanefiles/data/");
}

} // namespace
} // namespace corvane::test
