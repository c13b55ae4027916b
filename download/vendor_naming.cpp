// PLACEHOLDER: to be written.
#include "app/form1.h"

namespace corvane {

void Form1::WebSymbolCorrection(const std::string&) { throw AppError(err::InvalidCall, "not built yet"); }
void Form1::ReutersSymbolCorrection() { throw AppError(err::InvalidCall, "not built yet"); }
void Form1::YahooSymbolCorrection() { throw AppError(err::InvalidCall, "not built yet"); }

} // namespace corvane
