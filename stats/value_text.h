// The number text form as derived files write it: without blanks in single statistic files, with
// the leading blank in price files. Whole numbers take a short path that gives NumberText's digits.
#pragma once

#include <string>

namespace corvane {

// NumberText of the value without the blanks around it.
std::string trimmed_number_text(double value);
// Appends NumberText of the value, its leading blank for zero and positive values included.
void append_number_text(std::string& out, double value);

} // namespace corvane
