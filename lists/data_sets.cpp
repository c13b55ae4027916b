// The three data sets, the master file name and server folder they fix, and the left list.
#include "form/form1.h"

#include "base/number_text.h"
#include "records/failure_reasons.h"

namespace corvane {

// Picks the data set from two check boxes tested one after the other, so PaidAllUS wins when both
// are ticked and Masterfile2.csv stays when neither is. It ends by reloading List5, so a caller
// that only needs the file name also replaces the left list, IssueName and IssueSymbol.
void Form1::SelectDataSet() {
    MasterFileName = "Masterfile2.csv";
    DownloadURLPath = IPAddress.text() + "/corvanefiles/data/";
    FullPath.set_caption("/corvanefiles/data/");
    if (PaidSubscriptionPlus.checked()) {
        MasterFileName = "Masterfile1.csv";
        DownloadURLPath = IPAddress.text() + "/corvanefiles/DataAll/";
        FullPath.set_caption("/corvanefiles/DataALL/");
    }
    if (PaidAllUS.checked()) {
        MasterFileName = "MasterfileUS.csv";
        DownloadURLPath = IPAddress.text() + "/corvanefiles/DataUS/";
        FullPath.set_caption("/corvanefiles/DataUS/");
    }
    LoadMasterfile();
}

// Reads name and symbol in pairs through the shared IssueName and IssueSymbol, which end up
// holding the last record read. A caller that needs the current issue must save both first, as
// RefreshMasterfile does.
void Form1::LoadMasterfile() {
    WriteLog("LoadMasterfile", PeriodName);
    // Cleared before the file is opened, so a missing master file leaves the list empty instead of
    // showing the previous data set's issues.
    List5.clear();
    try {
        FieldReader file(RootDirectory + MasterFileName);
        while (!file.at_end()) {
            IssueName = file.read_field();
            IssueSymbol = file.read_field();
            IssueName = trim(IssueName);
            IssueSymbol = trim(IssueSymbol);
            List5.add_item(IssueName + "," + IssueSymbol);
        }
    } catch (const AppError&) {
        // A missing or damaged master file ends the load quietly; the items read so far stay.
    }
}

namespace {

// The prompt texts the boxes may still show count as not filled in, just like empty boxes.
bool login_filled_in(const Form1& form) {
    const std::string& user = form.UserName.text();
    const std::string& password = form.Password.text();
    return !user.empty() && !password.empty() && user != "Enter username here" && password != "Enter password here";
}

} // namespace

void Form1::FetchMasterfileWhenMissing() {
    if (!InteractiveStartDone || RunInProgress || file_exists(RootDirectory + MasterFileName)) return;
    if (!login_filled_in(*this) || trim(IPAddress.text()).empty()) return;
    WriteLog("FetchMasterfileWhenMissing", PeriodName);
    try {
        RefreshMasterfile();
    } catch (const AppError& e) {
        // The user may still be typing the login: the Test Login button says what the server answers.
        WriteLog("FetchMasterfileWhenMissing Error Number " + NumberText(e.number()) + " - " + e.description(),
                 PeriodName);
    }
}

void Form1::TestLogin_Click() {
    WriteLog("TestLogin_Click", PeriodName);
    // RefreshMasterfile returns without fetching or throwing while the user name is still the
    // prompt text; without this check the success box below would appear for a login never tried.
    if (!login_filled_in(*this)) {
        CheckUserNamePassword();
        return;
    }
    if (trim(IPAddress.text()).empty()) {
        MsgBox("Please enter the address of the data server in the URL box.", Buttons::OK, Icon::Exclamation);
        return;
    }
    // Must precede the fetch: it sets the file name and server folder from the boxes as they stand
    // now.
    SelectDataSet();
    const std::string server = server_host_and_port(IPAddress.text());
    try {
        // More than a test: an accepted answer replaces the local master file, refills List5 and
        // runs CheckLists, which can remove issues from lists 1 to 5.
        RefreshMasterfile();
    } catch (const AppError& e) {
        WriteLog("TestLogin_Click Error Number " + NumberText(e.number()) + " - " + e.description(), PeriodName);
        std::string text;
        // Both refusals carry BadBody, so the cut one has to be tested first.
        if (e.number() == err::BadBody && e.cut()) {
            // A master file that may be cut off: the description says what it would have done.
            text = e.description() + ".";
        } else if (e.number() == err::BadBody) {
            text = "The data server at " + server + " answered, but what it sent for " + MasterFileName +
                   " is not a master file.";
        } else {
            FailureReasons reasons;
            reasons.note(e, MasterFileName, false);
            for (const std::string& line : reasons.lines(server)) text += (text.empty() ? "" : "\r") + line;
            // With no reason lines to show, the error's own description keeps the box from being
            // empty.
            if (text.empty()) text = "The master file " + MasterFileName + " could not be fetched: " + e.description();
        }
        MsgBox(text, Buttons::OK, Icon::Exclamation, "CorvaneSync Test Login");
        return;
    }
    MsgBox("The data server at " + server + " accepted the login. Its master file " + MasterFileName + " lists " +
               std::to_string(List5.count()) + (List5.count() == 1 ? " issue." : " issues."),
           Buttons::OK, Icon::Information, "CorvaneSync Test Login");
}

} // namespace corvane
