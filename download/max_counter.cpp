// PLACEHOLDER: to be written.
#include "app/form1.h"

namespace corvane {

std::int16_t Form1::CalculateMaxCounter(const std::string&) { throw AppError(err::InvalidCall, "not built yet"); }

} // namespace corvane
