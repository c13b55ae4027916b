// PLACEHOLDER: to be written.
#include "app/form1.h"

namespace corvane {

std::string Form1::GetSystemMessageFileName() const { throw AppError(err::InvalidCall, "not built yet"); }
void Form1::RetrieveSystemMessages(const std::string&) { throw AppError(err::InvalidCall, "not built yet"); }
void Form1::RunConverterBatches() { throw AppError(err::InvalidCall, "not built yet"); }
void Form1::WaitForConverter() { throw AppError(err::InvalidCall, "not built yet"); }

} // namespace corvane
