// The settings controls that react to editing.
#include "tests/lists/lists_fixture.h"
#include "tests/support/native_path.h"

namespace corvane::test {
namespace {

namespace fs = std::filesystem;

using SettingsEditing = ListsTest;

// Checks how the settings controls react when they are typed into, browsed for, clicked or changed
// by key, and what then reaches the settings file. Setting a value in code runs the same reaction
// as a user's edit, so most tests set a control and look at the other controls, the recorded boxes
// and the disk. Browse tests queue the directory the dialog will return before they click. The
// fixture supplies a login, without which the settings are not saved.
const char* const kRetryMessage =
    "Please enter a whole numerical value.\nRetry number will now be reset to the default value.";

// The number at the start of the text decides: "4x" counts as 4 and " 7" as 7, while "", "abc" and
// "0.0" give zero and are refused. An accepted text stays exactly as typed, so "2.5" is not
// rounded.
TEST_F(SettingsEditing, RetryNumberAcceptsOnlyValuesAboveZero) {
    struct Case {
        const char* typed;
        bool refused;
    };
    const Case cases[] = {{"", true},   {"0", true},  {"-2", true},  {"abc", true}, {"5", false},
                          {"2.5", false}, {"4x", false}, {" 7", false}, {"0.0", true}};
    for (const Case& c : cases) {
        // Starting from 9, which is neither a tested value nor the default 3, makes each case a
        // real change and shows that the reset happened.
        form.RetryNumber.set_text("9");
        fx.tp.dialogs.boxes.clear();
        form.RetryNumber.set_text(c.typed);
        if (c.refused) {
            // Exactly one box: putting the default back changes the control again, but 3 passes
            // the check and brings no second box.
            EXPECT_EQ(box_texts(), std::vector<std::string>{kRetryMessage}) << c.typed;
            EXPECT_EQ(form.RetryNumber.text(), "3") << c.typed;
        } else {
            EXPECT_TRUE(boxes().empty()) << c.typed;
            EXPECT_EQ(form.RetryNumber.text(), c.typed);
        }
        expect_plain_boxes();
    }
}

// A value read from the settings file goes through the same check as a typed one, so "none" brings
// the box and the default.
TEST_F(SettingsEditing, BadRetryNumberInTheSettingsFileIsReset) {
    write_file(settings_file(), {"RetryNumber,none"});
    form.LoadINI();
    EXPECT_EQ(box_texts(), std::vector<std::string>{kRetryMessage});
    EXPECT_EQ(form.RetryNumber.text(), "3");
}

TEST_F(SettingsEditing, BrowseSetsTheChosenDirectoryAndMakesThePeriodDirectories) {
    std::string chosen = fx.install.path("My Data");
    fs::create_directories(chosen);
    form.PathToDataFiles.set_text(fx.install.path("CSVFiles/"));
    // The recorded dialog hands out this directory on the next request. It has no trailing
    // separator; the form must add one.
    fx.tp.dialogs.directories.push_back(chosen);
    form.BrowseToDownloadPath.click();
    EXPECT_EQ(form.PathToDataFiles.text(), chosen + kSep);
    for (const char* period : {"Daily", "Weekly", "Monthly", "Quarterly"})
        EXPECT_TRUE(fs::is_directory(chosen + "/" + period)) << period;
    ASSERT_EQ(fx.tp.dialogs.directory_requests.size(), 1u);
    EXPECT_EQ(fx.tp.dialogs.directory_requests[0].title, "Browse to your data directory & 'Save'");
    // The dialog opens at the old setting, not at the directory about to be chosen.
    EXPECT_EQ(fx.tp.dialogs.directory_requests[0].start_directory, fx.install.path("CSVFiles/"));
    // Saved at once; the file keeps directories below the installation relative to it.
    auto lines = read_lines(settings_file());
    // The chosen directory lies below the installation root, so only "My Data/" is stored and not
    // the full path.
    EXPECT_NE(std::find(lines.begin(), lines.end(), test::native_path("PathToDataFiles,My Data/")),
              lines.end());
    EXPECT_TRUE(boxes().empty());
}

// Nothing is queued, so the dialog comes back as cancelled. The rest of the browse still runs: the
// period directories are made and the settings are saved.
TEST_F(SettingsEditing, CancelledBrowseKeepsTheSettingAndStillMakesThePeriodDirectories) {
    std::string data = fx.install.path("CSVFiles/");
    // One of the four already exists, which must not stop the other three from being made.
    fs::create_directories(data + "Weekly");
    form.PathToDataFiles.set_text(data);
    form.BrowseToDownloadPath.click();
    EXPECT_EQ(form.PathToDataFiles.text(), data);
    for (const char* period : {"Daily", "Weekly", "Monthly", "Quarterly"})
        EXPECT_TRUE(fs::is_directory(data + period)) << period;
    EXPECT_TRUE(fs::exists(settings_file()));
}

TEST_F(SettingsEditing, EachKindBrowsesForItsOwnSetting) {
    struct Case {
        Button* button;
        TextBox* setting;
        const char* title;
        bool period_directories;
    };
    // The data and MSPx directories get period directories and the list directory does not. The
    // last two share a title, so the setting that changed is what tells them apart.
    const Case cases[] = {
        {&form.BrowseToDownloadPath, &form.PathToDataFiles, "Browse to your data directory & 'Save'", true},
        {&form.BrowseToCompositeListPath, &form.PathToLists, "Browse to your composite list directory & 'Save'", false},
        {&form.BrowseToMSPxFilePath, &form.PathToMSPxFiles, "Browse to your composite list directory & 'Save'", true},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case has a directory of its own, so Daily or Quarterly made for one kind cannot
        // satisfy the check of the next.
        std::string chosen = fx.install.path("choice" + std::to_string(++n));
        fs::create_directories(chosen);
        fx.tp.dialogs.directories.push_back(chosen);
        c.button->click();
        EXPECT_EQ(c.setting->text(), chosen + kSep) << c.title;
        EXPECT_EQ(fx.tp.dialogs.directory_requests.back().title, c.title);
        EXPECT_EQ(fs::is_directory(chosen + "/Daily"), c.period_directories) << c.title;
        EXPECT_EQ(fs::is_directory(chosen + "/Quarterly"), c.period_directories) << c.title;
    }
}

TEST_F(SettingsEditing, BrowseStartsInTheProgramDirectoryWhenTheSettingIsEmpty) {
    form.PathToMSPxFiles.set_text("");
    // Kind 3 is the MSPx directory. With no directory queued the dialog is cancelled, so the
    // setting stays empty.
    form.BrowseToDirectory(3);
    ASSERT_EQ(fx.tp.dialogs.directory_requests.size(), 1u);
    EXPECT_EQ(fx.tp.dialogs.directory_requests[0].start_directory, form.ProgramDirectory);
    EXPECT_EQ(form.PathToMSPxFiles.text(), "");
    // Without a directory there is nowhere to make the period directories.
    EXPECT_FALSE(fs::exists(form.ProgramDirectory + "Daily"));
}

// The missing user name stops the save, not the choice: the box on the page keeps the new
// directory, but no settings file is written and the window turns to tab 2.
TEST_F(SettingsEditing, BrowseWithoutALoginAsksForItAndKeepsTheNewDirectoryInItsBox) {
    form.UserName.set_text("");
    std::string chosen = fx.install.path("Lists2");
    fs::create_directories(chosen);
    fx.tp.dialogs.directories.push_back(chosen);
    form.BrowseToCompositeListPath.click();
    EXPECT_EQ(form.PathToLists.text(), chosen + kSep);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text, "Please enter your username and password.");
    // This box has its own title and a critical icon, so expect_plain_boxes does not fit here.
    EXPECT_EQ(boxes()[0].title, "Your Subscription Type");
    EXPECT_EQ(boxes()[0].icon, Icon::Critical);
    EXPECT_FALSE(fs::exists(settings_file()));
    EXPECT_EQ(form.SSTab1.selected(), 2);
}

TEST_F(SettingsEditing, BothSaveButtonsWriteTheSettingsFile) {
    for (Button* button : {&form.SaveSettings, &form.SaveSettings2}) {
        // Without this, the second button could pass on the file written by the first.
        fs::remove(settings_file());
        form.RetryNumber.set_text("4");
        button->click();
        auto lines = read_lines(settings_file());
        EXPECT_NE(std::find(lines.begin(), lines.end(), "RetryNumber,4"), lines.end()) << button->name();
    }
}

TEST_F(SettingsEditing, SpecialFunctionsBoxShowsAndHidesItsTab) {
    // The tab count, colours and visibility all start away from their expected values, so each
    // check shows a change made by the box.
    form.SSTab1.set_tabs_per_row(4);
    form.PathToMSPxFiles.set_fore_colour({255, 0, 0});
    form.Label25.set_fore_colour({0, 0, 255});
    form.BrowseToMSPxFilePath.set_visible(false);
    form.ImplementSpecialFunctions.set_value(1);
    EXPECT_TRUE(form.SSTab1.page(4).visible);
    EXPECT_TRUE(form.SSTab1.page(4).enabled);
    // The sum is simply the page count: with 6 pages it is 5 + 1 = 6, which puts all tabs in one
    // row.
    EXPECT_EQ(form.SSTab1.tabs_per_row(), 5 + (form.SSTab1.page_count() - 5));
    EXPECT_EQ(form.Label25.fore_colour(), (Rgb{-1, -1, -1}));
    EXPECT_EQ(form.PathToMSPxFiles.fore_colour(), (Rgb{0, 0, 255}));
    EXPECT_TRUE(form.PathToMSPxFiles.bold());
    EXPECT_TRUE(form.BrowseToMSPxFilePath.visible());

    // Set back to 4 to show that unchecking works out the tabs per row again. Unchecking hides and
    // disables the page but leaves the bold text and the browse button as they were.
    form.SSTab1.set_tabs_per_row(4);
    form.ImplementSpecialFunctions.set_value(0);
    EXPECT_FALSE(form.SSTab1.page(4).visible);
    EXPECT_FALSE(form.SSTab1.page(4).enabled);
    EXPECT_EQ(form.SSTab1.tabs_per_row(), 5 + (form.SSTab1.page_count() - 5));
    EXPECT_TRUE(form.PathToMSPxFiles.bold());
    EXPECT_TRUE(form.BrowseToMSPxFilePath.visible());
}

TEST_F(SettingsEditing, DataSetBoxesExcludeEachOtherAndReselectForEachProcedure) {
    // Each master file holds a different issue, so the content of List5 shows which one was
    // loaded.
    write_master({"Plus Index,$PLS"}, "Masterfile1.csv");
    write_master({"US Index,$USI"}, "MasterfileUS.csv");
    write_master({"Standard Index,$STD"});
    // Checked before logging starts, so its own loads do not enter the counts below.
    form.PaidAllUS.set_value(1);
    start_logging();
    form.PaidSubscriptionPlus.set_value(1);
    EXPECT_EQ(form.PaidAllUS.value(), 0);
    EXPECT_EQ(form.MasterFileName, "Masterfile1.csv");
    EXPECT_EQ(form.List5.items(), std::vector<std::string>{"Plus Index,$PLS"});
    // Checking one box while the other is on loads a master file twice, and the unchecking further
    // down adds one more, giving 3.
    EXPECT_EQ(count_logged("LoadMasterfile", "Not Set"), 2);
    EXPECT_EQ(count_logged("PaidSubscriptionPlus_Click", "Not Set"), 1);
    // The other box was unchecked by the form, and this must not be logged as a click on it.
    EXPECT_EQ(count_logged("PaidAllUS_Click", "Not Set"), 0);
    EXPECT_EQ(form.WebBrowser2.page_shown(), lists_dir() + test::native_path("Docs/SetupOverview.htm"));

    // With neither box on, the standard data set applies again. Unchecking leaves the click count
    // at 1.
    form.PaidSubscriptionPlus.set_value(0);
    EXPECT_EQ(form.PaidAllUS.value(), 0);
    EXPECT_EQ(form.MasterFileName, "Masterfile2.csv");
    EXPECT_EQ(count_logged("LoadMasterfile", "Not Set"), 3);
    EXPECT_EQ(count_logged("PaidSubscriptionPlus_Click", "Not Set"), 1);
}

// The two boxes cannot both stay on, even when the file asks for it: AllUS, the later line here,
// remains and decides the master file. The blank before each 1 does no harm.
TEST_F(SettingsEditing, SettingsFileWithBothBoxesLeavesAllUS) {
    write_file(settings_file(), {"Plus, 1", "AllUS, 1"});
    form.LoadINI();
    EXPECT_EQ(form.PaidSubscriptionPlus.value(), 0);
    EXPECT_EQ(form.PaidAllUS.value(), 1);
    EXPECT_EQ(form.MasterFileName, "MasterfileUS.csv");
}

TEST_F(SettingsEditing, EnteringALoginBoxSelectsItsTextWithoutSurroundingBlanks) {
    struct Case {
        const char* text;
        int length;
    };
    // The expected length leaves out surrounding blanks: "abcdef " has seven characters, of which
    // six are selected. A text of blanks alone gives 0.
    const Case cases[] = {{"abcdef ", 6}, {"Enter username here", 19}, {"  ab  ", 2}, {"", 0}, {"   ", 0}};
    for (const Case& c : cases) {
        form.UserName.set_text(c.text);
        // Places a different selection first, so the result cannot be one that was already there.
        form.UserName.select(3, 1);
        form.UserName_GotFocus();
        EXPECT_EQ(form.UserName.sel_start(), 0) << c.text;
        EXPECT_EQ(form.UserName.sel_length(), c.length) << c.text;
        form.Password.set_text(c.text);
        form.Password.select(3, 1);
        form.Password_GotFocus();
        EXPECT_EQ(form.Password.sel_start(), 0) << c.text;
        EXPECT_EQ(form.Password.sel_length(), c.length) << c.text;
    }
}

TEST_F(SettingsEditing, PasswordFocusNeverLogsThePassword) {
    form.Password.set_text("TopSecret42");
    start_logging();
    form.Password_GotFocus();
    // Proves that the handler did write to the log; otherwise the search below would pass on a log
    // without this entry.
    EXPECT_EQ(count_logged("Password_GotFocus", "Not Set"), 1);
    EXPECT_EQ(read_file(log_file()).find("TopSecret42"), std::string::npos);
}

} // namespace
} // namespace corvane::test

namespace corvane::test {
namespace {

// A setting changed by its key: the control's checks refuse what the window refuses, and an
// accepted value changes the control as the user's change does, reactions included.
TEST_F(SettingsEditing, ChangeSettingChecksAsTheControlAndRunsItsReaction) {
    struct Case {
        const char* key;
        const char* value;
        bool refused;
    };
    // Keys must match in case, so "advances" is unknown. A check box takes 1 but not 2 or "yes",
    // and a path must be absolute. An option cannot be turned off by its own key, only by turning
    // on another of its group. Password is refused here even for a plain value.
    const Case cases[] = {
        {"NoSuchKey", "1", true},
        {"advances", "1", true},
        {"Advances", "2", true},
        {"Advances", "yes", true},
        {"Advances", "1", false},
        {"RetryNumber", "0", true},
        {"RetryNumber", "abc", true},
        {"RetryNumber", "5", false},
        {"IPAddress", "a\r\nb", true},
        {"IPAddress", " host", true},
        {"IPAddress", "host:8080", false},
        {"Password", "typed", true},
        {"PathToDataFiles", "rel/dir", true},
        {"SystemMessagesYes", "False", true},
        {"SystemMessagesNo", "True", false},
    };
    for (const Case& c : cases) {
        // Read through the same key, so a refusal can be shown to have left the setting as it was,
        // unknown keys included.
        const std::string before = form.SettingFileValue(c.key);
        // An empty result means the value was taken; otherwise it holds the reason for the
        // refusal.
        std::optional<std::string> why = form.ChangeSetting(c.key, c.value);
        EXPECT_EQ(why.has_value(), c.refused) << c.key << "=" << c.value << ": " << why.value_or("");
        if (c.refused) {
            EXPECT_EQ(form.SettingFileValue(c.key), before) << c.key;
        }
    }
    // The cases share one form, so these are the last accepted values.
    EXPECT_EQ(form.Advances.value(), 1);
    EXPECT_EQ(form.RetryNumber.text(), "5");
    EXPECT_EQ(form.IPAddress.text(), "host:8080");
    // The option turned on turned the other of its group off.
    EXPECT_TRUE(form.SystemMessagesNo.value());
    EXPECT_FALSE(form.SystemMessagesYes.value());
    // A data set box unchecks the other and selects its data set, as its click does.
    ASSERT_FALSE(form.ChangeSetting("AllUS", "1"));
    // The order matters: AllUS is on by now, so checking Plus has something to uncheck.
    ASSERT_FALSE(form.ChangeSetting("Plus", "1"));
    EXPECT_EQ(form.PaidAllUS.value(), 0);
    EXPECT_EQ(form.MasterFileName, "Masterfile1.csv");
    // A full path is taken with its separator.
    const std::string data = fx.install.path("elsewhere");
    ASSERT_FALSE(form.ChangeSetting("PathToDataFiles", data));
    EXPECT_EQ(form.PathToDataFiles.text(), data + kSep);
    // Refusals come back as text only. Even the retry number 0, which brings a box when typed,
    // shows none here.
    EXPECT_TRUE(boxes().empty());
}

} // namespace
} // namespace corvane::test
