// PLACEHOLDER: to be written.
#include "app/form1.h"

#include "app/number_text.h"

namespace corvane {

void Form1::RetryNumber_Change() {
    WriteLog("RetryNumber_Change", PeriodName);
    if (leading_number(RetryNumber.text()) <= 0) {
        MsgBox("Please enter a whole numerical value.\nRetry number will now be reset to the default value.");
        RetryNumber.set_text("3");
    }
}
void Form1::BrowseToDownloadPath_Click() { throw AppError(err::InvalidCall, "not built yet"); }
void Form1::BrowseToCompositeListPath_Click() { throw AppError(err::InvalidCall, "not built yet"); }
void Form1::BrowseToMSPxFilePath_Click() { throw AppError(err::InvalidCall, "not built yet"); }
void Form1::BrowseToDirectory(std::int16_t) { throw AppError(err::InvalidCall, "not built yet"); }
void Form1::SaveSettings_Click() { throw AppError(err::InvalidCall, "not built yet"); }
void Form1::SaveSettings2_Click() { throw AppError(err::InvalidCall, "not built yet"); }
void Form1::ImplementSpecialFunctions_Click() { throw AppError(err::InvalidCall, "not built yet"); }
void Form1::PaidSubscriptionPlus_Click() { throw AppError(err::InvalidCall, "not built yet"); }
void Form1::PaidAllUS_Click() { throw AppError(err::InvalidCall, "not built yet"); }
void Form1::UserName_GotFocus() { throw AppError(err::InvalidCall, "not built yet"); }
void Form1::Password_GotFocus() { throw AppError(err::InvalidCall, "not built yet"); }

} // namespace corvane
