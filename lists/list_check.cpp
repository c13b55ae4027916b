// PLACEHOLDER: to be written.
#include "app/form1.h"

namespace corvane {

void Form1::RefreshMasterfile() { throw AppError(err::InvalidCall, "not built yet"); }
void Form1::CheckLists(const std::string&, const std::string&) { throw AppError(err::InvalidCall, "not built yet"); }
void Form1::CopyFile(const std::string&, const std::string&) { throw AppError(err::InvalidCall, "not built yet"); }

} // namespace corvane
