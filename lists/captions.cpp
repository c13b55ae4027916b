// PLACEHOLDER: to be written.
#include "app/form1.h"

namespace corvane {

void Form1::ChangeCaptionsOnButtons() { throw AppError(err::InvalidCall, "not built yet"); }

} // namespace corvane
