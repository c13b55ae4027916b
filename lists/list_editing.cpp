// PLACEHOLDER: to be written.
#include "app/form1.h"

namespace corvane {

void Form1::AddByString_Click() { throw AppError(err::InvalidCall, "not built yet"); }
void Form1::ClearList_Click() { throw AppError(err::InvalidCall, "not built yet"); }
void Form1::MoveAllToDownloadList_Click() { throw AppError(err::InvalidCall, "not built yet"); }
std::string Form1::List5_OLEStartDrag() { throw AppError(err::InvalidCall, "not built yet"); }
void Form1::List6_OLEDragDrop(const std::string&) { throw AppError(err::InvalidCall, "not built yet"); }
void Form1::List6_DblClick() { throw AppError(err::InvalidCall, "not built yet"); }
void Form1::List6_KeyUp(int, int) { throw AppError(err::InvalidCall, "not built yet"); }
bool ListContains(const ListBox&, const std::string&) { throw AppError(err::InvalidCall, "not built yet"); }

} // namespace corvane
