// The three data sets, the master file name and server folder they fix, and the left list.
#include "app/form1.h"

#include "app/number_text.h"

namespace corvane {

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

void Form1::LoadMasterfile() {
    WriteLog("LoadMasterfile", PeriodName);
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

} // namespace corvane
