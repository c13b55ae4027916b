// PLACEHOLDER: to be written.
#include "app/form1.h"

#include "app/number_text.h"

namespace corvane {

void Form1::DownloadList1_Click() { throw AppError(err::InvalidCall, "not built yet"); }
void Form1::DownloadList2_Click() { throw AppError(err::InvalidCall, "not built yet"); }
void Form1::DownloadList3_Click() { throw AppError(err::InvalidCall, "not built yet"); }
void Form1::DownloadList4_Click() { throw AppError(err::InvalidCall, "not built yet"); }
void Form1::DownloadList5_Click() { throw AppError(err::InvalidCall, "not built yet"); }
void Form1::DownloadList6_Click() { throw AppError(err::InvalidCall, "not built yet"); }
void Form1::DownloadList7_Click() { throw AppError(err::InvalidCall, "not built yet"); }
void Form1::LoadDownloadFile_Click() { throw AppError(err::InvalidCall, "not built yet"); }
void Form1::SaveDownloadList_Click() { throw AppError(err::InvalidCall, "not built yet"); }
std::string Form1::DownLoadType() const {
    double number = leading_number(ListNumber);
    if (number == 6) return "'All Daily' Periods";
    if (number == 7) return "'All Periods'";
    return "Download List " + ListNumber;
}
std::string Form1::ListDirectory() const { return with_trailing_separator(PathToLists.text()); }

} // namespace corvane
