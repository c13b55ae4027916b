// PLACEHOLDER: to be written.
#include "app/form1.h"

namespace corvane {

void Form1::DownLoadButton_Click() { throw AppError(err::InvalidCall, "not built yet"); }
void Form1::DetermineInterval(std::int16_t) { throw AppError(err::InvalidCall, "not built yet"); }
std::unique_ptr<FieldReader> Form1::OpenDownloadList() { throw AppError(err::InvalidCall, "not built yet"); }

} // namespace corvane
