// PLACEHOLDER: to be written.
#include "app/form1.h"

namespace corvane {

void Form1::SingleFileUpdate(FieldReader&, std::int16_t) { throw AppError(err::InvalidCall, "not built yet"); }
bool Form1::SetDataFileNames() { throw AppError(err::InvalidCall, "not built yet"); }
void Form1::CheckForDataFile() { throw AppError(err::InvalidCall, "not built yet"); }
void Form1::UpdateDatafile() { throw AppError(err::InvalidCall, "not built yet"); }

} // namespace corvane
