// The settings controls that react to editing: the retry box, the directory choosers, the
// special-functions switch, the data-set boxes and the login boxes.
#include "form/form1.h"

#include "base/number_text.h"
#include "base/utf8_path.h"
#include "settings/settings_table.h"

#include <filesystem>

namespace corvane {

// Handlers for the settings window, plus ChangeSetting, which changes one setting from a key and a
// text. The directory choosers and the save buttons end in SaveToINI_Click, which writes the
// controls to the file; ChangeSetting leaves its change in the control. RetryNumberAccepted judges
// the retry number both for the box and for ChangeSetting. ChangeSetting answers a refusal with a
// text, and hands a value that passes its checks to ReadSettingValue, the routine that also
// applies the lines of the settings file.
void Form1::RetryNumber_Change() {
    WriteLog("RetryNumber_Change", PeriodName);
    // What the user types is checked when the box is left: an empty box on the way to a new number
    // is no mistake.
    if (RetryNumber.typing()) return;
    RetryNumber_LostFocus();
}

bool Form1::RetryNumberAccepted(const std::string& text) {
    return leading_number(text) > 0;
}

void Form1::RetryNumber_LostFocus() {
    if (!RetryNumberAccepted(RetryNumber.text())) {
        MsgBox("Please enter a whole numerical value.\nRetry number will now be reset to the default value.");
        // "3" passes RetryNumberAccepted itself, so a change event raised by this write cannot
        // reset the box again.
        RetryNumber.set_text("3");
    }
}

void Form1::LoginOrServer_LostFocus() {
    // A new server address is used from here on.
    SelectDataSet();
    FetchMasterfileWhenMissing();
}

void Form1::BrowseToDownloadPath_Click() {
    WriteLog("BrowseToDownloadPath_Click", PeriodName);
    BrowseToDirectory(1);
    // The save also runs after a cancelled dialog. Without a user name and password
    // SaveToINI_Click writes nothing and turns to page 2 instead.
    SaveToINI_Click();
}

void Form1::BrowseToCompositeListPath_Click() {
    WriteLog("BrowseToCompositeListPath_Click", PeriodName);
    BrowseToDirectory(2);
    SaveToINI_Click();
}

void Form1::BrowseToMSPxFilePath_Click() {
    WriteLog("BrowseToMSPxFilePath_Click", PeriodName);
    BrowseToDirectory(3);
    SaveToINI_Click();
}

// The kind picks the text box: 1 data files, 2 composite lists, 3 MSPx files; another number does
// nothing. The caller saves afterwards.
void Form1::BrowseToDirectory(std::int16_t kind) {
    WriteLog("BrowseToDirectory", PeriodName);
    TextBox* setting = kind == 1   ? &PathToDataFiles
                       : kind == 2 ? &PathToLists
                       : kind == 3 ? &PathToMSPxFiles
                                   : nullptr;
    if (!setting) return;
    const char* title =
        kind == 1 ? "Browse to your data directory & 'Save'" : "Browse to your composite list directory & 'Save'";
    // Each step on its own: a failing dialog still leads to the period directories.
    try {
        // An empty box starts the dialog in the program directory, which is also what
        // SettingFileValue writes for an empty box.
        std::string start = setting->text().empty() ? ProgramDirectory : setting->text();
        std::optional<std::string> chosen = platform.dialogs.choose_directory(title, start);
        // A cancelled dialog or an empty answer keeps the old directory. The separator matters
        // because names are appended directly: "Data/" and "Daily" give "Data/Daily".
        if (chosen && !chosen->empty()) setting->set_text(with_trailing_separator(*chosen));
    } catch (const std::exception&) {
    }
    // The list directory gets no period directories, and without a directory there is no place to
    // create them.
    if (kind == 2 || setting->text().empty()) return;
    std::string directory = with_trailing_separator(setting->text());
    for (const char* period : {"Daily", "Weekly", "Monthly", "Quarterly"}) {
        std::error_code ignored;
        // With the error code, a directory that cannot be created does not throw, and one that
        // already exists is no error. Only the last level is created, so the chosen directory
        // itself must exist.
        std::filesystem::create_directory(path_of(directory + period), ignored);
    }
}

// Empty boxes are left empty, because SettingFileValue gives an empty box a meaning of its own.
void Form1::NormaliseDirectorySettings() {
    for (TextBox* directory : {&PathToDataFiles, &PathToLists, &PathToMSPxFiles})
        if (!directory->text().empty()) directory->set_text(with_trailing_separator(directory->text()));
}

void Form1::SaveSettings_Click() { SaveToINI_Click(); }

void Form1::SaveSettings2_Click() { SaveToINI_Click(); }

void Form1::ImplementSpecialFunctions_Click() {
    WriteLog("ImplementSpecialFunctions_Click", PeriodName);
    if (ImplementSpecialFunctions.checked()) {
        Label25.set_fore_colour({-1, -1, -1});
        PathToMSPxFiles.set_fore_colour({0, 0, 255});
        PathToMSPxFiles.set_bold(true);
        BrowseToMSPxFilePath.set_visible(true);
        SSTab1.set_page_enabled(4, true);
        SSTab1.set_page_visible(4, true);
    } else {
        SSTab1.set_page_enabled(4, false);
        SSTab1.set_page_visible(4, false);
    }
    // The pages added after the original five share the row.
    SSTab1.set_tabs_per_row(5 + (SSTab1.page_count() - 5));
}

// Checking this box clears PaidAllUS, so the two are not on together, though both may be off. If
// clearing raises the other box's click, that handler finds its box unchecked and leaves this one
// alone.
void Form1::PaidSubscriptionPlus_Click() {
    if (PaidSubscriptionPlus.checked()) {
        WriteLog("PaidSubscriptionPlus_Click", PeriodName);
        PaidAllUS.set_value(0);
    }
    SelectDataSet();
    SetUpOverview_Click();
    FetchMasterfileWhenMissing();
}

void Form1::PaidAllUS_Click() {
    if (PaidAllUS.checked()) {
        WriteLog("PaidAllUS_Click", PeriodName);
        PaidSubscriptionPlus.set_value(0);
    }
    SelectDataSet();
    SetUpOverview_Click();
    FetchMasterfileWhenMissing();
}

void Form1::UserName_GotFocus() {
    WriteLog("UserName_GotFocus", PeriodName);
    UserName.select(0, static_cast<int>(trim(UserName.text()).size()));
}

void Form1::Password_GotFocus() {
    WriteLog("Password_GotFocus", PeriodName);
    Password.select(0, static_cast<int>(trim(Password.text()).size()));
}

namespace {

// What no line of the settings file can hold: a line break or another control character, and blanks
// around the value, which the reading drops.
std::optional<std::string> unkept_in_the_file(const std::string& key, const std::string& value) {
    // The bytes are read as unsigned so that those of UTF-8 letters, 0x80 and above, do not turn
    // negative and count as control characters. A comma passes, since LoadINI splits a line at its
    // first comma only.
    for (unsigned char c : value)
        if (c < 0x20 || c == 0x7f) return key + " cannot hold a line break or another control character.";
    if (!value.empty() && (value.front() == ' ' || value.back() == ' ' || value.front() == '\t'))
        return key + " cannot begin or end with a blank: the settings file does not keep it.";
    return std::nullopt;
}

} // namespace

// Returns nullopt once the value is in its control, otherwise the reason for the refusal, with the
// control untouched.
std::optional<std::string> Form1::ChangeSetting(const std::string& key, const std::string& value) {
    WriteLog("ChangeSetting", PeriodName);
    const SettingDefinition* setting = find_setting(key);
    if (!setting) {
        // This second search ignores letter case only to suggest the right spelling: "username" is
        // refused, but the answer names "UserName".
        for (const SettingDefinition& known : kSettings)
            if (iequals(known.key, key))
                return "There is no setting " + key +
                       "; keys are matched exactly: " + std::string(known.key) + ".";
        return "There is no setting " + key + ".";
    }
    if (auto why = unkept_in_the_file(key, value)) return why;
    Control* control = find_control(std::string(setting->control));
    switch (setting->kind) {
    case SettingKind::Flag:
        if (!decode_flag(value)) return key + " is a check box: its value is 0 (unchecked) or 1 (checked).";
        break;
    case SettingKind::Choice: {
        std::optional<bool> on = decode_choice(value);
        if (!on) return key + " is an option button: its value is True or False.";
        auto* option = static_cast<OptionButton*>(control);
        // False for an option that is already off is accepted and changes nothing.
        if (!*on && option->value()) {
            // As on the window, an option goes off when another of its group is turned on.
            std::string others;
            for (OptionButton* member : option_group(*option))
                if (member != option) others += (others.empty() ? "" : " or ") + member->name();
            return key + " is on; it goes off when " + (others.empty() ? "another option" : others) +
                   " is set to True.";
        }
        break;
    }
    case SettingKind::Text:
        if (control == &RetryNumber && !RetryNumberAccepted(value))
            return "Please enter a whole numerical value. " + key + " is a number of retries above 0.";
        break;
    case SettingKind::Directory:
        // A relative path is refused here although the settings file may hold one; an empty value
        // is refused too.
        if (!is_absolute_directory(value))
            return key + " takes a directory as a full path, such as " + RootDirectory + "CSVFiles" + kSep +
                   ".";
        break;
    case SettingKind::Secret:
        return "The password is not changed this way: it is read without showing it.";
    }
    // The result can be ignored: the checks above use the same decoders, so a value that reaches
    // this line also fits there.
    ReadSettingValue(key, value);
    return std::nullopt;
}

} // namespace corvane
