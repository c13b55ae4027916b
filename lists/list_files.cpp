// PLACEHOLDER: to be written.
#include "app/form1.h"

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
std::string Form1::DownLoadType() const { throw AppError(err::InvalidCall, "not built yet"); }
std::string Form1::ListDirectory() const { return with_trailing_separator(PathToLists.text()); }

} // namespace corvane
