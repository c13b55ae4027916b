// The help pages of the Step By Step Setup tab and the links that open the user's web browser.
#include "form/form1.h"

#include "base/number_text.h"

namespace corvane {

std::string Form1::HelpPagePath(const std::string& page) const {
    // The page as named, anchor and all; the file is looked for without the anchor.
    const std::string file = page.substr(0, page.find('#'));
    const std::string in_lists = ListDirectory() + "Docs" + kSep;
    if (file_exists(in_lists + file) || ProgramDirectory.empty()) return in_lists + page;
    const std::string own = with_trailing_separator(ProgramDirectory) + "Docs" + kSep;
    return file_exists(own + file) ? own + page : in_lists + page;
}

void Form1::SetUpButtonFontsUnBold() {
    WriteLog("SetUpButtonFontsUnBold", PeriodName);
    for (Button* b : {&SetUpOverview, &GeneralSettings, &TestSettings, &DownloadSettings, &AutomatedDownloads,
                      &FullDownloads, &SpecialFunctions})
        b->set_bold(false);
}

#define HELP_BUTTON(Procedure, ButtonName, Page)                                                              \
    void Form1::Procedure() {                                                                                  \
        WriteLog(#Procedure, PeriodName);                                                                      \
        SetUpButtonFontsUnBold();                                                                              \
        WebBrowser2.navigate(HelpPagePath(Page));                                                              \
        ButtonName.set_bold(true);                                                                             \
    }

HELP_BUTTON(GeneralSettings_Click, GeneralSettings, "GeneralSettings.htm")
HELP_BUTTON(TestSettings_Click, TestSettings, "TestSettings.htm")
HELP_BUTTON(DownloadSettings_Click, DownloadSettings, "DownloadSettings.htm")
HELP_BUTTON(FullDownloads_Click, FullDownloads, "DownloadSettings.htm#FullDownloads")
HELP_BUTTON(AutomatedDownloads_Click, AutomatedDownloads, "AutomatedDownload.htm")
HELP_BUTTON(SpecialFunctions_Click, SpecialFunctions, "SpecialFunctions.htm")
#undef HELP_BUTTON

void Form1::SetUpOverview_Click() {
    WriteLog("SetUpOverview_Click", PeriodName);
    SetUpButtonFontsUnBold();
    WebBrowser2.navigate(HelpPagePath("SetupOverview.htm"));
    SetUpOverview.set_caption("Subscriber Overview");
    SetUpOverview.set_bold(true);
}

void Form1::GoToURL(const std::string& address) {
    WriteLog("GoToURL", PeriodName);
    std::string lower = to_lower(trim(address));
    // Only web addresses are handed to the system; anything else is quietly ignored.
    if (lower.rfind("http://", 0) != 0 && lower.rfind("https://", 0) != 0) return;
    try {
        platform.urls.open_url(trim(address));
    } catch (...) {
        // A handler that cannot be started is not reported.
    }
}

void Form1::CorvaneFilesWebSite_Click() {
    WriteLog("CorvaneFilesWebSite_Click", PeriodName);
    // The address comes with the installation ("Install.ini" beside the program); without one the
    // button would otherwise do nothing at all.
    if (trim(ServiceWebSiteAddress).empty()) {
        MsgBox("No web site address is set for this installation. Enter it as ServiceWebSiteAddress in "
               "the file Install.ini beside the program.",
               Buttons::OK, Icon::Information, "CorvaneSync");
        return;
    }
    GoToURL(ServiceWebSiteAddress);
}

} // namespace corvane
