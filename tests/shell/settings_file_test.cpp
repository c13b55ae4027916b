// The settings file: its exact lines, reading by key, the reactions of changed controls, and the
// protected password with its migration from clear text.
#include "platform/sodium/sodium_secret_protector.h"
#include "settings/settings_table.h"
#include "tests/support/fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace corvane {
namespace {

using test::FormFixture;
using test::read_file;
using test::read_lines;
using test::write_file;

// The path of the settings file of this fixture's installation, for tests that write it before a
// load or read it after a save.
std::string ini(const FormFixture& f) { return f.install.program_dir() + "Feedlet.ini"; }

// A form that has loaded and holds a login. Without a user name and a password a save stops with a
// message and writes nothing, so tests of the saved content need both. They are set after the
// load, which would otherwise replace them.
struct LoadedFixture : FormFixture {
    LoadedFixture() {
        load_and_report_end();
        form->UserName.set_text("subscriber");
        form->Password.set_text("pw");
    }
};

TEST(SaveToINI, WritesTheNinetyLinesInOrder) {
    LoadedFixture f;
    // One flag differs from its default, so the test would notice a save that wrote only default
    // values.
    f.form->Advances.set_value(1);
    f.form->SaveToINI_Click();
    EXPECT_TRUE(f.form->SettingsWereSaved);
    // The spacing is part of the format: most flags have a blank after the comma, while texts,
    // choices and ReplaceZeroValues have none. The password line holds the protected value and not
    // the "pw" that was typed.
    std::vector<std::string> expected = {
        "Plus, 0", "AllUS, 0", "PathToDataFiles,CSVFiles/", "PathToLists,Feedlet/", "ImplementSpecialFunctions, 0",
        "PathToMSPxFiles,Feedlet/", "UserName,subscriber", "Password,scripted:7077", "RetryNumber,1",
        "DownloadCompleteMessageYes,True", "DownloadCompleteMessageNo,False", "SystemMessagesYes,True",
        "SystemMessagesNo,False", "IPAddress,"};
    for (const char* stat : {"UpTrends", "NewUpTrends", "DownTrends", "NewDownTrends", "Advances", "Declines",
                             "Unchanged", "Traded", "UpVolume", "DownVolume", "TotalVolume", "NewHighs",
                             "NewHighs1stDay", "NewLows", "NewLows1stDay", "QNewHighs", "QNewHighs1stDay", "QNewLows",
                             "QNewLows1stDay", "Above200ma", "Below200ma", "Equal200ma", "Above30ma", "Below30ma",
                             "Equal30ma", "Above18ma", "Below18ma", "Equal18ma", "Above9ma", "Below9ma", "Equal9ma",
                             "Above4ma", "Below4ma", "Equal4ma", "RunWithList1", "RunWithList2", "RunWithList3",
                             "RunWithList4", "RunWithList5", "RunWithAllDaily", "RunWithAllPeriods"})
        expected.push_back(std::string(stat) + (std::string(stat) == "Advances" ? ", 1" : ", 0"));
    for (const char* line : {"StatPeriodFileName,False", "PeriodStatFilename,False", "MaxFilenameLength,Select One",
                             "MakeMetaStockPxFiles, 0", "OHLCVV, 0", "EqWtOHLCVV, 0", "UserDefFile1, 0",
                             "UserDefFile2, 0", "UserDefFile3, 0", "DoNotMakeMetaStockFormat, 0"})
        expected.push_back(line);
    // The file is the outer loop, so Stat1File1 to Stat6File1 come before Stat1File2, which gives
    // 3 times 6, or 18 lines.
    for (int file = 1; file <= 3; ++file)
        for (int slot = 1; slot <= 6; ++slot)
            expected.push_back("Stat" + std::to_string(slot) + "File" + std::to_string(file) + ",Select One");
    for (const char* line : {"DateFormatYYYYMMDD,False", "DateFormatMMDDYYYY,False", "ReplaceZeroValues,0",
                             "AllDailyForceFull, 0", "AllPeriodsForceFull, 0", "AutoCreateOneStatFiles, 0", "ParallelTransfers,4"})
        expected.push_back(line);
    // Checks the list built here before it is compared: 14 + 41 + 10 + 18 + 7 lines make 90. A new
    // setting changes this number and needs its place in the list.
    ASSERT_EQ(expected.size(), 90u);
    EXPECT_EQ(read_lines(ini(f)), expected);
    EXPECT_EQ(read_file(ini(f)).back(), '\n');
}

TEST(SaveToINI, AllSettingsSurviveASaveAndARead) {
    LoadedFixture f;
    // Goes through the settings table itself, so a setting added there is tested here without a
    // change, as long as its kind is one of those below.
    for (const SettingDefinition& s : kSettings) {
        Control* c = f.form->find_control(std::string(s.control));
        switch (s.kind) {
        case SettingKind::Flag:
            // Plus is left out because it and AllUS exclude each other: checking the later one
            // would clear the first.
            if (s.key != "Plus") static_cast<CheckBox*>(c)->set_value(1);
            break;
        case SettingKind::Choice:
            // Picks the options that are not on by default, so a value that was not saved shows up
            // as a difference after the read.
            if (s.key.ends_with("No") || s.key == "PeriodStatFilename" || s.key == "DateFormatMMDDYYYY")
                static_cast<OptionButton*>(c)->set_value(true);
            break;
        case SettingKind::Text:
            // The comma in the value shows that only the first comma of a line separates the key
            // from the value. RetryNumber takes only numbers and is set after the loop.
            if (s.key != "RetryNumber") static_cast<TextBox*>(c)->set_text(std::string(s.key) + " value, with comma");
            break;
        case SettingKind::Directory:
            // One directory lies outside the installation and the others inside it, as the two are
            // written differently.
            static_cast<TextBox*>(c)->set_text(s.key == "PathToMSPxFiles" ? std::string("/elsewhere/ms/")
                                                                           : f.install.root() + std::string(s.key) + "/");
            break;
        case SettingKind::Secret:
            static_cast<TextBox*>(c)->set_text("p@ss:w/rd");
            break;
        }
    }
    f.form->RetryNumber.set_text("7");
    f.form->SaveToINI_Click();
    ASSERT_TRUE(f.form->SettingsWereSaved);
    auto lines = read_lines(ini(f));
    // A directory below the installation's root is written relative to it, while one outside keeps
    // its full path.
    EXPECT_EQ(lines[2], "PathToDataFiles,PathToDataFiles/");
    EXPECT_EQ(lines[5], "PathToMSPxFiles,/elsewhere/ms/");

    // A second form on the same program directory stands for a restart: what it shows can only
    // come from the file or the defaults.
    Form1 second(f.tp.platform, f.install.program_dir());
    second.Form_Load();
    for (const SettingDefinition& s : kSettings) {
        Control* a = f.form->find_control(std::string(s.control));
        Control* b = second.find_control(std::string(s.control));
        switch (s.kind) {
        case SettingKind::Flag:
            EXPECT_EQ(static_cast<CheckBox*>(a)->value(), static_cast<CheckBox*>(b)->value()) << s.key;
            break;
        case SettingKind::Choice:
            EXPECT_EQ(static_cast<OptionButton*>(a)->value(), static_cast<OptionButton*>(b)->value()) << s.key;
            break;
        // Text, directory and secret settings all sit in text boxes, so one comparison serves the
        // three kinds. The password is compared as typed, after it was protected and read back.
        default:
            EXPECT_EQ(static_cast<TextBox*>(a)->text(), static_cast<TextBox*>(b)->text()) << s.key;
        }
    }
    // Compares with the literal text as well, since the loop would also pass if both forms held
    // the same wrong value.
    EXPECT_EQ(second.IPAddress.text(), "IPAddress value, with comma");
}

TEST(LoadINI, ReadsByKeySkippingWhatDoesNotFit) {
    FormFixture f;
    write_file(ini(f), {
                           "Unknown,5",
                           "  UserName ,  first  ",
                           "no comma here",
                           "Advances,2",         // not a flag value: unchanged
                           "Declines, 1",
                           "Traded,x",           // unchanged
                           "SystemMessagesNo,yes", // not a truth value: unchanged
                           "DownloadCompleteMessageNo,-1",
                           "DateFormatMMDDYYYY,true",
                           "UserName,second",    // a later duplicate wins
                           "PathToLists,",
                           "PathToMSPxFiles,MS/",
                           "ImplementSpecialFunctions, 1",
                       });
    // The file has no line for IPAddress, and the typed text must not outlive the read.
    f.form->IPAddress.set_text("typed before the read");
    f.load_and_report_end();
    // The blanks around the key and the value of the first line do not matter, and the second line
    // for the same key replaces it.
    EXPECT_EQ(f.form->UserName.text(), "second");
    EXPECT_EQ(f.form->Advances.value(), 0);
    EXPECT_EQ(f.form->Declines.value(), 1);
    EXPECT_EQ(f.form->Traded.value(), 0);
    // "yes" is no truth value, so the line changes neither button of the pair and the default
    // stays.
    EXPECT_TRUE(f.form->SystemMessagesYes.value());
    EXPECT_FALSE(f.form->SystemMessagesNo.value());
    // -1 counts as true. Setting this button also clears its partner, though the file has no line
    // for that one.
    EXPECT_TRUE(f.form->DownloadCompleteMessageNo.value());
    EXPECT_FALSE(f.form->DownloadCompleteMessageYes.value());
    EXPECT_TRUE(f.form->DateFormatMMDDYYYY.value());
    EXPECT_EQ(f.form->IPAddress.text(), "");
    // A directory line with no value stands for the installation's root, and a relative one such
    // as "MS/" is put behind the root. PathToDataFiles has no line at all and gets its default.
    EXPECT_EQ(f.form->PathToLists.text(), f.install.root());
    EXPECT_EQ(f.form->PathToMSPxFiles.text(), f.install.root() + "MS/");
    EXPECT_EQ(f.form->PathToDataFiles.text(), f.install.root() + "CSVFiles/");
    EXPECT_TRUE(f.form->SSTab1.page(4).visible);
    // The sum comes to the number of pages, so all tabs stand in one row, including the one that
    // the special functions flag shows.
    EXPECT_EQ(f.form->SSTab1.tabs_per_row(), 5 + (f.form->SSTab1.page_count() - 5));
    EXPECT_EQ(f.form->WebBrowser1.page_shown(), f.install.root() + "Docs/Intro.htm");
}

TEST(LoadINI, MissingFileKeepsTheDefaults) {
    FormFixture f;
    f.load_and_report_end();
    EXPECT_EQ(f.form->RetryNumber.text(), "1");
    EXPECT_TRUE(f.form->DownloadCompleteMessageYes.value());
    EXPECT_EQ(f.form->MasterFileName, "Masterfile2.csv");
    // A first start without a settings file is normal and must not bring up a message.
    EXPECT_TRUE(f.tp.dialogs.boxes.empty());
}

TEST(SaveToINI, WithoutLoginWritesNothingAndAsks) {
    // The hint texts that stand in the empty boxes count as no login, just like empty ones. Each
    // case has only one of the two missing, and that is enough to stop the save.
    for (auto [user, password] : {std::pair{"Enter username here", "pw"}, std::pair{"someone", "Enter password here"},
                                  std::pair{"", "pw"}, std::pair{"someone", ""}}) {
        FormFixture f;
        f.load_and_report_end();
        // An earlier file with other content shows whether the refused save touched it.
        write_file(ini(f), {"UserName,kept"});
        f.form->UserName.set_text(user);
        f.form->Password.set_text(password);
        f.form->SaveToINI_Click();
        EXPECT_FALSE(f.form->SettingsWereSaved);
        EXPECT_EQ(read_lines(ini(f)), std::vector<std::string>{"UserName,kept"});
        ASSERT_EQ(f.tp.dialogs.boxes.size(), 1u);
        EXPECT_EQ(f.tp.dialogs.boxes[0].text, "Please enter your username and password.");
        EXPECT_EQ(f.tp.dialogs.boxes[0].title, "Your Subscription Type");
        EXPECT_EQ(f.tp.dialogs.boxes[0].icon, Icon::Critical);
        // The form turns to the page with index 2, so the user does not stay on the page where the
        // save was started.
        EXPECT_EQ(f.form->SSTab1.selected(), 2);
    }
}

TEST(SaveToINI, UnwritableDirectoryKeepsTheOldFileAndReportsNoSave) {
    LoadedFixture f;
    // The directory does not exist, so the settings file cannot be created. The boxes are emptied
    // next so that only messages from the save are counted.
    f.form->ProgramDirectory = f.install.root() + "gone/";
    f.tp.dialogs.boxes.clear();
    EXPECT_NO_THROW(f.form->SaveToINI_Click());
    EXPECT_FALSE(f.form->SettingsWereSaved);
    // The user is told that nothing was saved.
    ASSERT_EQ(f.tp.dialogs.boxes.size(), 1u);
    EXPECT_EQ(f.tp.dialogs.boxes[0].text.rfind("CorvaneSync settings could not be saved; the settings file is unchanged.\r", 0), 0u);
    EXPECT_EQ(f.tp.dialogs.boxes[0].icon, Icon::Critical);
}

// Uses the real sodium protector in place of the fixture's scripted one. The members depend on
// each other in the order they stand: key_dir needs f, sodium needs key_dir, and platform needs
// sodium. The rest of the platform is still the fixture's, so its dialogs also record the messages
// of forms made here.
class ProtectedPassword : public ::testing::Test {
protected:
    FormFixture f;
    std::string key_dir = f.install.root() + "config/corvanesync";
    SodiumSecretProtector sodium{key_dir};
    Platform platform{f.tp.dialogs, f.tp.events, f.tp.clock, f.tp.formats, sodium,
                      f.tp.http,    f.tp.processes, f.tp.urls, f.tp.ending, f.tp.console, f.tp.lock};
};

TEST_F(ProtectedPassword, IsStoredEncryptedAndReadBack) {
    // The tests make their own form on this platform, because f.form would go through the scripted
    // protector.
    Form1 form(platform, f.install.program_dir());
    form.Form_Load();
    form.UserName.set_text("subscriber");
    form.Password.set_text("hunter2, with comma");
    form.SaveToINI_Click();
    std::string file = read_file(ini(f));
    EXPECT_EQ(file.find("hunter2"), std::string::npos);
    auto lines = read_lines(ini(f));
    // The password is the eighth line of the file. The prefix names the way the value is
    // protected, which tells it apart from clear text at the next read.
    EXPECT_EQ(lines[7].rfind("Password,sodium1:", 0), 0u);
#ifdef _WIN32
    // The key lies sealed for this user (DPAPI), never as the bare 32 bytes of the key.
    const std::string sealed = read_file(key_dir + "/secret.key");
    EXPECT_GT(sealed.size(), 32u);
#else
    struct stat key_stat {};
    ASSERT_EQ(::stat((key_dir + "/secret.key").c_str(), &key_stat), 0);
    // Only the owner may read and write the key file; whoever has both the key and the settings
    // file could open the password.
    EXPECT_EQ(key_stat.st_mode & 0777, 0600u);
#endif

    // A new form has to find the key in its directory again, so this also shows that the key was
    // stored and not just held in memory.
    Form1 again(platform, f.install.program_dir());
    again.Form_Load();
    EXPECT_EQ(again.Password.text(), "hunter2, with comma");
}

TEST_F(ProtectedPassword, ClearTextFromAnOlderFileIsUsedAndReplacedAtTheNextSave) {
    write_file(ini(f), {"UserName,subscriber", "Password,oldclear"});
    Form1 form(platform, f.install.program_dir());
    form.Form_Load();
    // A value without a known prefix is taken as the password itself, so the user need not type it
    // again.
    EXPECT_EQ(form.Password.text(), "oldclear");
    form.SaveToINI_Click();
    EXPECT_EQ(read_file(ini(f)).find("oldclear"), std::string::npos);
    // Reading it back after the save shows that the password was replaced by its protected form
    // and not simply dropped.
    Form1 again(platform, f.install.program_dir());
    again.Form_Load();
    EXPECT_EQ(again.Password.text(), "oldclear");
}

TEST_F(ProtectedPassword, ForeignOrDamagedValueIsReportedAndCountsAsNoLogin) {
    // Has the right prefix but far too little behind it to be a sealed value, so opening it must
    // fail.
    const std::vector<std::string> settings{"UserName,subscriber", "Password,sodium1:AAAA"};
    write_file(ini(f), settings);
    Form1 form(platform, f.install.program_dir());
    form.Form_Load();
    EXPECT_EQ(form.Password.text(), "");
    ASSERT_EQ(f.tp.dialogs.boxes.size(), 1u);
    EXPECT_EQ(f.tp.dialogs.boxes[0].text.rfind("The saved password could not be read", 0), 0u);
    // A save then asks for the login and leaves the sealed value in the file.
    form.SaveToINI_Click();
    EXPECT_EQ(f.tp.dialogs.boxes.back().text, "Please enter your username and password.");
    // The box is empty, so a save that went ahead would overwrite a value that may still be
    // readable once the right key is back.
    EXPECT_EQ(read_lines(ini(f)), settings);
}

TEST_F(ProtectedPassword, KeyStoreThatCannotBeWrittenFailsTheSaveAloud) {
    const std::vector<std::string> settings{"UserName,subscriber", "Password,clear-text"};
    write_file(ini(f), settings);
    // The key's directory cannot be made: a file stands where it would go.
    test::write_raw(f.install.root() + "config", "not a directory");
    Form1 form(platform, f.install.program_dir());
    form.Form_Load();
    form.SaveToINI_Click();
    EXPECT_FALSE(form.SettingsWereSaved);
    ASSERT_FALSE(f.tp.dialogs.boxes.empty());
    EXPECT_EQ(f.tp.dialogs.boxes.back().text.rfind("CorvaneSync settings could not be saved", 0), 0u);
    // A failed protection must change nothing: the password is neither lost nor written again in
    // another form, and the old lines stay as they were.
    EXPECT_EQ(read_lines(ini(f)), settings);
}

// Found by the settings file fuzz target: a damaged protected value ended the program.
TEST(LoadINI, DamagedProtectedPasswordsArePassedOver) {
    for (const char* value : {"scripted:s.127.m", "scripted:7", "scripted:7g", "scripted:zz41"}) {
        test::FormFixture f;
        write_file(ini(f), {"UserName,demo", std::string("Password,") + value, "PathToDataFiles,CSVFiles/"});
        // Calls the reader directly, without the rest of the form's load, so an exception from a
        // damaged value would show here at once.
        EXPECT_NO_THROW(f.form->LoadINI()) << value;
        EXPECT_EQ(f.form->Password.text(), "") << value;
        EXPECT_EQ(f.form->UserName.text(), "demo") << value;
    }
}

} // namespace
} // namespace corvane

namespace corvane {
namespace {

TEST(LoadINI, ChangedControlsRunTheirReactions) {
    test::FormFixture f;
    // Has to be there before the load, because List5 is filled from it as soon as AllUS chooses
    // this master file.
    test::write_raw(f.install.root() + "MasterfileUS.csv", "Dow Jones Industrial Average (INDU),$INDU\r\n");
    write_file(f.install.program_dir() + "Feedlet.ini",
               {"Plus, 1", "AllUS, 1", "RetryNumber,0", "ImplementSpecialFunctions, 1"});
    f.load_and_report_end();
    // The later AllUS line unchecks Plus, and the data set follows.
    EXPECT_EQ(f.form->PaidSubscriptionPlus.value(), 0);
    EXPECT_EQ(f.form->PaidAllUS.value(), 1);
    // The master file and the path on the server both follow from the flag; neither has a line in
    // the settings file above.
    EXPECT_EQ(f.form->MasterFileName, "MasterfileUS.csv");
    EXPECT_EQ(f.form->FullPath.caption(), "/corvanefiles/DataUS/");
    EXPECT_EQ(f.form->List5.items(), std::vector<std::string>{"Dow Jones Industrial Average (INDU),$INDU"});
    // A retry value that is not above 0 is refused while the file is read.
    EXPECT_EQ(f.form->RetryNumber.text(), "3");
    // Exactly one message is expected, so the refused value is reported once and the reactions of
    // the other controls stay silent.
    ASSERT_EQ(f.tp.dialogs.boxes.size(), 1u);
    EXPECT_EQ(f.tp.dialogs.boxes[0].text.find("Please enter a whole numerical value."), 0u);
    EXPECT_EQ(f.tp.dialogs.boxes[0].title, "CorvaneSync");
    // The special-functions flag shows its tab and gives its directory controls their look.
    EXPECT_TRUE(f.form->SSTab1.page(4).visible);
    EXPECT_TRUE(f.form->PathToMSPxFiles.bold());
    EXPECT_TRUE(f.form->BrowseToMSPxFilePath.visible());
}

} // namespace
} // namespace corvane

namespace corvane {
namespace {

TEST(SaveToINI, EmptyDirectoryKeepsPointingAtTheProgramDirectoryAfterARestart) {
    test::FormFixture f;
    f.load_and_report_end();
    f.form->UserName.set_text("subscriber");
    f.form->Password.set_text("pw");
    // Pins the starting point: the box is empty before the save, and the rest of the test is about
    // what becomes of that.
    ASSERT_EQ(f.form->PathToLists.text(), "");
    f.form->SaveToINI_Click();
    Form1 again(f.tp.platform, f.install.program_dir());
    again.Form_Load();
    // Lists kept beside the program before the first save are still found after it.
    EXPECT_EQ(again.PathToLists.text(), f.install.program_dir());
    EXPECT_EQ(again.ListDirectory() + "Download1.csv", f.install.program_dir() + "Download1.csv");
}

} // namespace
} // namespace corvane
