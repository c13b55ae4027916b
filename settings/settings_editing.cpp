// The settings controls that react to editing: the retry box, the directory choosers, the
// special-functions switch, the data-set boxes and the login boxes.
#include "form/form1.h"

#include "base/number_text.h"
#include "base/utf8_path.h"

#include <filesystem>

namespace corvane {

void Form1::RetryNumber_Change() {
    WriteLog("RetryNumber_Change", PeriodName);
    // What the user types is checked when the box is left: an empty box on the way to a new number
    // is no mistake.
    if (RetryNumber.typing()) return;
    RetryNumber_LostFocus();
}

void Form1::RetryNumber_LostFocus() {
    if (leading_number(RetryNumber.text()) <= 0) {
        MsgBox("Please enter a whole numerical value.\nRetry number will now be reset to the default value.");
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
        std::string start = setting->text().empty() ? ProgramDirectory : setting->text();
        std::optional<std::string> chosen = platform.dialogs.choose_directory(title, start);
        if (chosen && !chosen->empty()) setting->set_text(with_trailing_separator(*chosen));
    } catch (const std::exception&) {
    }
    if (kind == 2 || setting->text().empty()) return;
    std::string directory = with_trailing_separator(setting->text());
    for (const char* period : {"Daily", "Weekly", "Monthly", "Quarterly"}) {
        std::error_code ignored;
        std::filesystem::create_directory(path_of(directory + period), ignored);
    }
}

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

} // namespace corvane
