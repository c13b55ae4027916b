// The seven list buttons, loading a list file into the controls and saving it back.
#include "tests/lists/lists_fixture.h"

namespace corvane::test {
namespace {

// Checks that a list's vendor, period flags and issues pass intact between a CSV file on disk and
// the controls of the window. The usual path is to write a DownloadN.csv, click its list button,
// which sets ListNumber and fills the controls, then edit, save and read the file back. The form,
// the recorded message boxes and the directories are shared by all steps of one test, so a loop
// over cases must reset whatever its checks depend on. Googletest builds a fresh object for each
// test, so nothing carries over between tests.
class ListFiles : public ListsTest {
protected:
    // Runs before each test body, so the standard master file with these three issues exists by
    // the first click. A full list made from the master file must hold exactly these lines, in
    // this order.
    ListFiles() { write_master({"Alpha Index (ALP),$ALP", "Beta Fund,BETA", "Gamma (GAM),$GAM"}); }

    // The order is eSignal, Reuters, Yahoo, Other, and every expected vector relies on it: {false,
    // false, true, false} means Yahoo alone.
    std::vector<bool> vendors() const {
        return {form.VendoreSignal.value(), form.VendorReuters.value(), form.VendorYahoo.value(),
                form.VendorOther.value()};
    }
    // Daily, weekly, monthly, quarterly: the same order as the arguments of set_periods and
    // header, so {1, 0, 1, 0} means daily and monthly.
    std::vector<int> periods() const {
        return {form.DailyInterval.value(), form.WeeklyInterval.value(), form.MonthlyInterval.value(),
                form.QuarterlyInterval.value()};
    }
    void set_periods(int d, int w, int m, int q) {
        form.DailyInterval.set_value(d);
        form.WeeklyInterval.set_value(w);
        form.MonthlyInterval.set_value(m);
        form.QuarterlyInterval.set_value(q);
    }
    // Builds the five lines that stand before the issues, the first holding the vendor code twice,
    // as in "Yahoo,Yahoo". Issues therefore start at index 5. The flags are written unchecked,
    // which lets the damage test put in values such as 2 or -1.
    static std::vector<std::string> header(const std::string& code, int d, int w, int m, int q) {
        return {code + "," + code, "DailyInterval," + std::to_string(d), "WeeklyInterval," + std::to_string(w),
                "MonthlyInterval," + std::to_string(m), "QuarterlyInterval," + std::to_string(q)};
    }
    // The header lines are taken by value, so the appended issues never reach the caller's own
    // vector.
    static std::vector<std::string> with_items(std::vector<std::string> lines, const std::vector<std::string>& items) {
        lines.insert(lines.end(), items.begin(), items.end());
        return lines;
    }
};

TEST_F(ListFiles, ListButtonLoadsVendorPeriodsAndIssues) {
    // The blanks around the fields of the first issue must be gone after loading: "  Alpha Index
    // (ALP) , $ALP " becomes "Alpha Index (ALP),$ALP".
    write_list(3, with_items(header("Yahoo", 1, 0, 1, 0), {"  Alpha Index (ALP) , $ALP ", "Beta Fund,BETA"}));
    // Two vendors and a period that the file does not name are turned on first, so the test fails
    // if the load only adds to the controls instead of setting them.
    form.VendoreSignal.set_value(true);
    form.VendorOther.set_value(true);
    form.QuarterlyInterval.set_value(1);
    form.DownloadList3.click();
    EXPECT_EQ(form.ListNumber, "3");
    EXPECT_EQ(vendors(), (std::vector<bool>{false, false, true, false}));
    EXPECT_EQ(periods(), (std::vector<int>{1, 0, 1, 0}));
    EXPECT_EQ(form.List6.items(), (std::vector<std::string>{"Alpha Index (ALP),$ALP", "Beta Fund,BETA"}));
    EXPECT_TRUE(boxes().empty());
    // The list action ends with the captions of the loaded list.
    EXPECT_EQ(form.DownLoadButton.caption(), "Update 4 Datafile(s) On Download List 3 Now");
}

// The vendor code has to match whole and in the right case. ORG turns on the Other option, while
// ORG2 and esignal turn on nothing and also clear what was on before.
TEST_F(ListFiles, VendorCodeTurnsOnExactlyItsOption) {
    struct Case {
        const char* code;
        std::vector<bool> on;
    };
    const Case cases[] = {{"eSignal", {true, false, false, false}}, {"Reuters", {false, true, false, false}},
                          {"Yahoo", {false, false, true, false}},   {"ORG", {false, false, false, true}},
                          {"ORG2", {false, false, false, false}},   {"esignal", {false, false, false, false}}};
    for (const Case& c : cases) {
        write_list(1, header(c.code, 1, 0, 0, 0));
        // Start from two options on: the Other option lies outside the frame of the other three.
        form.VendorReuters.set_value(true);
        form.VendorOther.set_value(true);
        form.DownloadList1.click();
        EXPECT_EQ(vendors(), c.on) << c.code;
    }
}

// An unknown code does not count as damage: the list loads without a box, and only the vendor
// check of the save stops the user. The single expected box proves both.
TEST_F(ListFiles, UnknownVendorCodeLeavesNoVendorAndTheSaveRefuses) {
    write_list(4, with_items(header("ORG2", 1, 0, 0, 0), {"Beta Fund,BETA"}));
    form.DownloadList4.click();
    // Read after the load and before the save, so the comparison below covers the save alone.
    std::string before = read_file(list_file(4));
    form.SaveDownloadList.click();
    EXPECT_EQ(box_texts(), std::vector<std::string>{"Please select a Data Vendor!"});
    expect_plain_boxes();
    EXPECT_EQ(read_file(list_file(4)), before);
    EXPECT_FALSE(std::filesystem::exists(settings_file()));
}

TEST_F(ListFiles, SaveWritesTheFileFormatExactly) {
    write_list(2, header("Yahoo", 0, 1, 0, 0));
    form.DownloadList2.click();
    // eSignal and Yahoo share a frame, so turning this one on turns off the Yahoo option that the
    // file had set. The saved vendor must come from the controls, not from the loaded file.
    form.VendoreSignal.set_value(true);
    set_periods(1, 0, 0, 1);
    form.List6.add_item("Alpha Index (ALP),$ALP");
    // For a user list the blanks of an item are written as they stand. Lists 6 and 7 trim their
    // items instead.
    form.List6.add_item(" Spaced Item ,$SP");
    form.SaveDownloadList.click();
    // Compared as raw text, because the line ends are part of the format: each line closes with CR
    // LF, the last one included.
    EXPECT_EQ(read_file(list_file(2)), "eSignal,eSignal\r\nDailyInterval,1\r\nWeeklyInterval,0\r\nMonthlyInterval,0\r\n"
                                       "QuarterlyInterval,1\r\nAlpha Index (ALP),$ALP\r\n Spaced Item ,$SP\r\n");
    EXPECT_TRUE(boxes().empty());
    // The settings are saved with the list, and the count follows the saved file.
    EXPECT_TRUE(std::filesystem::exists(settings_file()));
    // Two issues times two periods (daily and quarterly) give 4 data files.
    EXPECT_EQ(form.DownLoadButton.caption(), "Update 4 Datafile(s) On Download List 2 Now");
    // Nothing but the list file is left in the directory (the temporary file was renamed).
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(lists_dir())) ++files;
    EXPECT_EQ(files, 1);
}

// The old file has eight lines and the new one five. If the save wrote over the old file without
// cutting it, the three old issues would still stand at the end.
TEST_F(ListFiles, SaveReplacesALongerFileWhole) {
    write_list(5, with_items(header("Reuters", 1, 1, 1, 1),
                             {"Alpha Index (ALP),$ALP", "Beta Fund,BETA", "Gamma (GAM),$GAM"}));
    form.DownloadList5.click();
    form.List6.clear();
    form.SaveDownloadList.click();
    EXPECT_EQ(read_lines(list_file(5)), header("Reuters", 1, 1, 1, 1));
}

// Lists 6 and 7 take only the vendor and the issues from the window. Their period flags are fixed
// by the list number: daily alone for 6, all four for 7.
TEST_F(ListFiles, FixedListsWriteTheirOwnPeriodFlagsAndTrimmedItems) {
    struct Case {
        int number;
        std::vector<std::string> flags;
    };
    const Case cases[] = {{6, {"DailyInterval,1", "WeeklyInterval,0", "MonthlyInterval,0", "QuarterlyInterval,0"}},
                          {7, {"DailyInterval,1", "WeeklyInterval,1", "MonthlyInterval,1", "QuarterlyInterval,1"}}};
    for (const Case& c : cases) {
        // The flags loaded here (0,1,0,1) and those set below (0,1,1,0) both differ from the
        // expected ones, so neither the file nor the controls can be their source.
        write_list(c.number, header("ORG", 0, 1, 0, 1));
        (c.number == 6 ? form.DownloadList6 : form.DownloadList7).click();
        set_periods(0, 1, 1, 0);
        // The outer blanks must not reach the file: the line is saved as "Beta Fund,BETA".
        form.List6.add_item("  Beta Fund,BETA  ");
        form.SaveDownloadList.click();
        std::vector<std::string> expected = {"ORG,ORG"};
        expected.insert(expected.end(), c.flags.begin(), c.flags.end());
        expected.push_back("Beta Fund,BETA");
        EXPECT_EQ(read_lines(list_file(c.number)), expected) << c.number;
    }
}

TEST_F(ListFiles, SaveGuardsStopBeforeAnythingIsWritten) {
    struct Case {
        const char* list;
        int daily;
        bool vendor;
        const char* message;
    };
    // Each case breaks one condition and meets the other two, so the message shows which check
    // stopped the save: no list, no period or no vendor.
    const Case cases[] = {{"0", 1, true, "Please load a download list!"},
                          {"1", 0, true, "Please select a Data Period!"},
                          {"1", 1, false, "Please select a Data Vendor!"}};
    for (const Case& c : cases) {
        // Dropped so that the exact comparison below sees only the box of this case.
        fx.tp.dialogs.boxes.clear();
        form.ListNumber = c.list;
        set_periods(c.daily, 0, 0, 0);
        // Yahoo is the one vendor these cases switch, so false leaves no vendor chosen.
        form.VendorYahoo.set_value(c.vendor);
        form.SaveDownloadList_Click();
        EXPECT_EQ(box_texts(), std::vector<std::string>{c.message});
        expect_plain_boxes();
        // With ListNumber "0", a save that slipped past the check would create Download0.csv, so
        // that name is looked for as well as list 1.
        EXPECT_FALSE(std::filesystem::exists(list_file(0)));
        EXPECT_FALSE(std::filesystem::exists(list_file(1)));
        EXPECT_FALSE(std::filesystem::exists(settings_file()));
    }
}

// The issues shown are cleared even though there is no list to load, so the unsaved item is gone
// once the box has appeared.
TEST_F(ListFiles, RestoreWithoutAListAsksForOne) {
    form.List6.add_item("Beta Fund,BETA");
    form.LoadDownloadFile_Click();
    EXPECT_EQ(form.List6.count(), 0);
    EXPECT_EQ(box_texts(), std::vector<std::string>{"Please load a download list!"});
    expect_plain_boxes();
}

// Restoring reads the file of the current ListNumber again. The added issue disappears, and
// eSignal, which choosing Yahoo had turned off, comes back on.
TEST_F(ListFiles, RestoreDiscardsUnsavedEdits) {
    write_list(1, with_items(header("eSignal", 1, 0, 0, 0), {"Beta Fund,BETA"}));
    form.DownloadList1.click();
    form.List6.add_item("Gamma (GAM),$GAM");
    form.VendorYahoo.set_value(true);
    form.LoadDownloadFile.click();
    EXPECT_EQ(form.List6.items(), std::vector<std::string>{"Beta Fund,BETA"});
    EXPECT_EQ(vendors(), (std::vector<bool>{true, false, false, false}));
}

// The five header lines alone make a valid file. The result is an empty list with its vendor and
// periods set, without a box, and the issue shown before must not survive.
TEST_F(ListFiles, HeaderOnlyFileLoadsAnEmptyList) {
    write_list(1, header("Reuters", 0, 0, 0, 1));
    form.List6.add_item("left over,X");
    form.DownloadList1.click();
    EXPECT_EQ(form.List6.count(), 0);
    EXPECT_EQ(periods(), (std::vector<int>{0, 0, 0, 1}));
    EXPECT_TRUE(boxes().empty());
}

// Lists 6 and 7 need different care from lists 1 to 5 here: list 6 keeps each line as it is, extra
// commas and blanks included, while list 1 parses a quoted name and a symbol.
TEST_F(ListFiles, FixedListLinesAreShownWholeAndUserListLinesAsTwoFields) {
    write_list(6, with_items(header("eSignal", 1, 0, 0, 0), {"Odd, Name, Inc,$ODD", " Beta Fund , BETA "}));
    form.DownloadList6.click();
    EXPECT_EQ(form.List6.items(), (std::vector<std::string>{"Odd, Name, Inc,$ODD", " Beta Fund , BETA "}));
    // The quotes keep "Odd, Name" together as one field. Both fields are trimmed and joined with a
    // comma, so the quotes vanish from the list and " Beta Fund , BETA " loses its blanks.
    write_list(1, with_items(header("eSignal", 1, 0, 0, 0), {"\"Odd, Name\",$ODD", " Beta Fund , BETA "}));
    form.DownloadList1.click();
    EXPECT_EQ(form.List6.items(), (std::vector<std::string>{"Odd, Name,$ODD", "Beta Fund,BETA"}));
}

TEST_F(ListFiles, SavedListLoadsBackUnchanged) {
    write_list(3, header("eSignal", 1, 0, 0, 0));
    form.DownloadList3.click();
    form.VendorOther.set_value(true);
    // The Other option is outside the frame of eSignal, so eSignal is turned off by hand to leave
    // one vendor for the save.
    form.VendoreSignal.set_value(false);
    set_periods(0, 1, 1, 0);
    form.List6.add_item("Alpha Index (ALP),$ALP");
    form.List6.add_item("Gamma (GAM),$GAM");
    form.SaveDownloadList.click();
    // The issues, the vendor and the periods are all moved away from what was saved, so the values
    // checked after the reload can only come from the file.
    form.List6.clear();
    form.VendoreSignal.set_value(true);
    set_periods(1, 0, 0, 0);
    form.DownloadList3.click();
    EXPECT_EQ(vendors(), (std::vector<bool>{false, false, false, true}));
    EXPECT_EQ(periods(), (std::vector<int>{0, 1, 1, 0}));
    EXPECT_EQ(form.List6.items(), (std::vector<std::string>{"Alpha Index (ALP),$ALP", "Gamma (GAM),$GAM"}));
}

// The symbol is what follows the last comma, so "Fund, Inc. (FND),FND" splits into the name "Fund,
// Inc. (FND)" and FND. Without quotes in the file, the load would cut the name at its first comma.
TEST_F(ListFiles, NameHoldingACommaIsQuotedAndLoadsBackWhole) {
    write_list(4, header("eSignal", 1, 0, 0, 0));
    form.DownloadList4.click();
    form.List6.add_item("Fund, Inc. (FND),FND");
    form.List6.add_item("Plain (PLN),PLN");
    form.SaveDownloadList.click();
    std::vector<std::string> lines = test::read_lines(list_file(4));
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[5], "\"Fund, Inc. (FND)\",FND");
    // A name without a comma is written without quotes.
    EXPECT_EQ(lines[6], "Plain (PLN),PLN");
    form.List6.clear();
    form.DownloadList4.click();
    EXPECT_EQ(form.List6.items(), (std::vector<std::string>{"Fund, Inc. (FND),FND", "Plain (PLN),PLN"}));
}

// A faulty header must not be applied in part. The vendor and periods keep their values, the
// issues are cleared, and the list number still changes to the clicked list.
TEST_F(ListFiles, MissingOrDamagedFileLeavesTheControlsAndNamesTheFile) {
    struct Case {
        const char* what;
        std::vector<std::string> lines; // empty: no file at all
    };
    // Period flags may only be 0 or 1. The value 1.5 is refused because it rounds to 2, and a file
    // that stops after the weekly line fails although each line in it is good.
    const Case cases[] = {
        {"missing", {}},
        {"header ends early", {"eSignal,eSignal", "DailyInterval,1", "WeeklyInterval,1"}},
        {"period value 2", header("eSignal", 1, 2, 0, 0)},
        {"period value -1", header("eSignal", 1, 0, -1, 0)},
        {"period value rounds to 2", {"eSignal,eSignal", "DailyInterval,1.5", "WeeklyInterval,0", "MonthlyInterval,0",
                                      "QuarterlyInterval,0"}},
    };
    for (const Case& c : cases) {
        // Whatever the previous case left is removed, since the missing case needs no file at all
        // and the later check on the .damaged copy needs none from before.
        std::filesystem::remove(list_file(2));
        if (!c.lines.empty()) write_list(2, c.lines);
        fx.tp.dialogs.boxes.clear();
        // Reuters with flags 0,0,1,1 appears in none of the damaged files. Had the first lines
        // been applied before the fault was found, eSignal would be on instead.
        form.VendorReuters.set_value(true);
        set_periods(0, 0, 1, 1);
        form.List6.add_item("Old Item,OLD");
        std::filesystem::remove(list_file(2) + ".damaged");
        // Read before the click, so that the kept copy can be compared with the file as it was
        // before the load touched it.
        const std::string damaged = c.lines.empty() ? "" : read_file(list_file(2));
        form.DownloadList2.click();
        const std::string kept =
            c.lines.empty() ? "" : " A copy of it was kept as " + list_file(2) + ".damaged.";
        // A list never saved loads empty without a word; a damaged one is reported.
        const std::vector<std::string> expected_boxes =
            c.lines.empty() ? std::vector<std::string>{}
                            : std::vector<std::string>{"The download list file " + list_file(2) +
                                                       " is missing or damaged." + kept};
        EXPECT_EQ(box_texts(), expected_boxes) << c.what;
        // The damaged file is kept beside itself, byte for byte, before any save can replace it.
        if (!c.lines.empty()) {
            EXPECT_EQ(read_file(list_file(2) + ".damaged"), damaged) << c.what;
        }
        // A missing file must not produce a .damaged copy either.
        EXPECT_EQ(file_exists(list_file(2) + ".damaged"), !c.lines.empty()) << c.what;
        expect_plain_boxes();
        EXPECT_EQ(form.List6.count(), 0) << c.what;
        EXPECT_EQ(vendors(), (std::vector<bool>{false, true, false, false})) << c.what;
        EXPECT_EQ(periods(), (std::vector<int>{0, 0, 1, 1})) << c.what;
        // The list stays chosen, so it can be built afresh and saved.
        EXPECT_EQ(form.ListNumber, "2") << c.what;
        EXPECT_EQ(form.SaveDownloadList.caption(), "Save Download List 2 Now") << c.what;
        // No issues times two periods gives 0.
        EXPECT_EQ(form.DownLoadButton.caption(), "Update 0 Datafile(s) On Download List 2 Now") << c.what;
    }
}

// Lists 6 and 7 can be rebuilt from the master file, so a missing one is created and then loaded.
// Lists 1 to 5 simply load empty.
TEST_F(ListFiles, MissingFullListFileIsMadeWholeAndLoadedWithoutABox) {
    struct Case {
        int number;
        const char* vendor_on_page;  // "" for none
        const char* other_list_code; // the vendor of Download3.csv, "" for no such file
        const char* expected_code;
        const char* flags; // daily, weekly, monthly, quarterly
    };
    // The vendor for the new file is sought in order: the option on the page, then a known vendor
    // in another list file, then eSignal. In the third case Yahoo on the page wins over Reuters in
    // Download3.csv.
    const Case cases[] = {
        {7, "", "", "eSignal", "1111"},
        {6, "", "", "eSignal", "1000"},
        {7, "VendorYahoo", "Reuters", "Yahoo", "1111"},
        {6, "", "Reuters", "Reuters", "1000"},
        {7, "", "ORG2", "eSignal", "1111"}, // a list naming no known vendor gives none
    };
    const std::vector<std::string> master_items = {"Alpha Index (ALP),$ALP", "Beta Fund,BETA",
                                                   "Gamma (GAM),$GAM"};
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.number) + " " + c.vendor_on_page + " " + c.other_list_code;
        // All seven files go, because one made by the previous case could supply its vendor to
        // this one.
        for (int k = 1; k <= 7; ++k)
            std::filesystem::remove(list_file(k));
        if (*c.other_list_code) write_list(3, header(c.other_list_code, 1, 0, 0, 0));
        // An empty vendor_on_page matches no name, so this loop turns all four options off.
        for (const char* name : {"VendoreSignal", "VendorReuters", "VendorYahoo", "VendorOther"})
            static_cast<OptionButton*>(form.find_control(name))
                ->set_value(std::string(name) == c.vendor_on_page);
        // With all flags at 0, the periods checked later must have come from the new file.
        set_periods(0, 0, 0, 0);
        fx.tp.dialogs.boxes.clear();
        (c.number == 6 ? form.DownloadList6 : form.DownloadList7).click();
        EXPECT_EQ(box_texts(), std::vector<std::string>{}) << what;
        // Turns a digit into its number: for "1000", flag(0) is 1 and flag(1) is 0.
        const auto flag = [&](int i) { return c.flags[i] - '0'; };
        EXPECT_EQ(read_lines(list_file(c.number)),
                  with_items(header(c.expected_code, flag(0), flag(1), flag(2), flag(3)), master_items))
            << what;
        // Loaded from the file just made: its vendor alone, its periods, the master file's issues.
        EXPECT_EQ(form.ListNumber, std::to_string(c.number)) << what;
        EXPECT_EQ(form.List6.items(), master_items) << what;
        EXPECT_EQ(periods(), (std::vector<int>{flag(0), flag(1), flag(2), flag(3)})) << what;
        const std::string code = c.expected_code;
        EXPECT_EQ(vendors(),
                  (std::vector<bool>{code == "eSignal", code == "Reuters", code == "Yahoo", false}))
            << what;
        // Written through a temporary file that is gone once it is renamed into place.
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(lists_dir()))
            names.push_back(entry.path().filename().string());
        // A directory iterator gives its entries in no fixed order, so they are sorted before
        // comparing.
        std::sort(names.begin(), names.end());
        std::vector<std::string> expected_names = {"Download" + std::to_string(c.number) + ".csv"};
        // Download3.csv sorts before Download6.csv and Download7.csv, hence the insertion at the
        // front.
        if (*c.other_list_code) expected_names.insert(expected_names.begin(), "Download3.csv");
        EXPECT_EQ(names, expected_names) << what;
    }
    // The next click loads the file as it now is: a vendor the user saved stays.
    write_list(7, with_items(header("Reuters", 1, 1, 1, 1), {"Beta Fund,BETA"}));
    // The vendor on the page counts only while the file is being made. Once list 7 exists, its own
    // Reuters replaces this choice.
    form.VendorYahoo.set_value(true);
    form.DownloadList7.click();
    EXPECT_EQ(vendors(), (std::vector<bool>{false, true, false, false}));
    EXPECT_EQ(form.List6.items(), std::vector<std::string>{"Beta Fund,BETA"});
}

TEST_F(ListFiles, FullListFileThatCannotBeMadeIsReportedWithItsPeriods) {
    // The list directory is a file: nothing can be written into it.
    const std::string blocked = fx.install.path("NotADirectory");
    write_file(blocked, {"x"});
    form.PathToLists.set_text(blocked + kSep);
    form.DownloadList6.click();
    // The check below reads the first box, so the test must stop here if there is none.
    ASSERT_EQ(boxes().size(), 1u);
    // rfind with position 0 returns 0 only when the text begins with this string. What follows the
    // colon is left open.
    EXPECT_EQ(boxes()[0].text.rfind("The download list file " + blocked + kSep +
                                        "Download6.csv of the list "
                                        "'All Daily' Periods could not be written: ",
                                    0),
              0u)
        << boxes()[0].text;
    expect_plain_boxes();
    // Even without a file, list 6 sets its fixed periods, daily alone, and stays chosen.
    EXPECT_EQ(periods(), (std::vector<int>{1, 0, 0, 0}));
    EXPECT_EQ(form.ListNumber, "6");
    EXPECT_EQ(read_lines(blocked), std::vector<std::string>{"x"});
}

// Only the header decides whether a file counts as damaged. "Lonely" has no second field, so
// reading ends there without a box and the two issues before it are kept.
TEST_F(ListFiles, BrokenLastIssueLineKeepsTheIssuesBeforeIt) {
    write_list(2, with_items(header("Yahoo", 1, 1, 0, 0), {"Beta Fund,BETA", "Gamma (GAM),$GAM", "Lonely"}));
    form.DownloadList2.click();
    EXPECT_TRUE(fx.tp.dialogs.boxes.empty());
    EXPECT_EQ(form.List6.items(), (std::vector<std::string>{"Beta Fund,BETA", "Gamma (GAM),$GAM"}));
    EXPECT_EQ(vendors(), (std::vector<bool>{false, false, true, false}));
    // Saving afterwards keeps the good issues in the file.
    form.SaveDownloadList.click();
    EXPECT_EQ(read_lines(list_file(2)),
              with_items(header("Yahoo", 1, 1, 0, 0), {"Beta Fund,BETA", "Gamma (GAM),$GAM"}));
}

TEST_F(ListFiles, UnreadableListFileIsReportedAndAFreshListCanBeSaved) {
    std::filesystem::create_directory(list_file(1)); // a directory where the file should be
    form.DownloadList1.click();
    // Unlike a damaged file, a directory gives no copy, so the message ends without the sentence
    // about one.
    EXPECT_EQ(box_texts(),
              std::vector<std::string>{"The download list file " + list_file(1) + " is missing or damaged."});
    // The directory has to go first, or the save could not put a file under that name.
    std::filesystem::remove(list_file(1));
    form.VendorYahoo.set_value(true);
    set_periods(1, 0, 0, 0);
    form.List6.add_item("Beta Fund,BETA");
    form.SaveDownloadList.click();
    EXPECT_EQ(read_lines(list_file(1)), with_items(header("Yahoo", 1, 0, 0, 0), {"Beta Fund,BETA"}));
    // One issue times one period gives 1. List 1 was still chosen after the failed load, so no
    // second click was needed.
    EXPECT_EQ(form.DownLoadButton.caption(), "Update 1 Datafile(s) On Download List 1 Now");
}

TEST_F(ListFiles, ListDirectoryWithoutTrailingSeparatorGetsOne) {
    // Replaces the fixture's path, which ends in a separator. write_list still uses the full
    // directory, so the load succeeds only if the form adds the separator itself.
    form.PathToLists.set_text(fx.install.path("Lists"));
    write_list(1, with_items(header("eSignal", 1, 0, 0, 0), {"Beta Fund,BETA"}));
    form.DownloadList1.click();
    EXPECT_EQ(form.List6.items(), std::vector<std::string>{"Beta Fund,BETA"});
    form.SaveDownloadList.click();
    EXPECT_TRUE(boxes().empty());
    // This is where the save would land if the directory and the file name were joined without a
    // separator.
    EXPECT_FALSE(std::filesystem::exists(fx.install.path("ListsDownload1.csv")));
}

// Numbers 0 to 5 give "Download List" and the number, while 6 and 7 have names of their own, whose
// single quotes belong to the text.
TEST_F(ListFiles, DownLoadTypeNamesTheList) {
    const std::pair<const char*, const char*> cases[] = {{"0", "Download List 0"}, {"1", "Download List 1"},
                                                         {"5", "Download List 5"}, {"6", "'All Daily' Periods"},
                                                         {"7", "'All Periods'"}};
    for (const auto& [number, name] : cases) {
        form.ListNumber = number;
        EXPECT_EQ(form.DownLoadType(), name);
    }
}

TEST_F(ListFiles, LoadLogsItsStepsWhileLoggingIsOn) {
    write_list(3, with_items(header("Yahoo", 1, 0, 1, 0), {"Beta Fund,BETA"}));
    start_logging();
    form.DownloadList3.click();
    // The context is the text between the time and the message. "Not Set" is the value the fixture
    // gives PeriodName.
    auto named = logged("Not Set");
    ASSERT_GE(named.size(), 2u);
    // The button's handler logs before it calls the load, so the order of these two entries shows
    // the path of the click.
    EXPECT_EQ(named[0], "DownloadList3_Click");
    EXPECT_EQ(named[1], "LoadDownloadFile_Click");
    // The header values are logged with an empty context, in file order, so the first five such
    // messages are the vendor and the four flags.
    auto unnamed = logged("");
    std::vector<std::string> header_lines(unnamed.begin(), unnamed.begin() + 5);
    EXPECT_EQ(header_lines, (std::vector<std::string>{"Yahoo", "DailyInterval.Value =1", "WeeklyInterval.Value =0",
                                                      "MonthlyInterval.Value =1", "QuarterlyInterval.Value =0"}));
}

} // namespace
} // namespace corvane::test
