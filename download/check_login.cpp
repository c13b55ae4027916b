// The message that asks for the missing login.
#include "form/form1.h"

namespace corvane {

void Form1::CheckUserNamePassword() {
    WriteLog("CheckUserNamePassword", PeriodName);
    MsgBox("Please enter your username and password.", Buttons::OK, Icon::Critical, "Your Subscription Type");
    SSTab1.select(2);
}

} // namespace corvane
