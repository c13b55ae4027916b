// The program's text form of numbers, and the small text helpers that every subsystem shares.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace corvane {

// A leading blank for zero and positive values or "-" for negative ones, at most 15 significant
// digits, no grouping, no decimal point for whole numbers, no 0 before the point (".5"), and the
// exponent form from 10^15 up (" 1E+15").
std::string NumberText(double value);

// The text without the blanks (spaces and tabs) around it.
std::string trim(std::string_view text);
// The same without a copy: a view of the text without its blanks and tabs at both ends.
std::string_view trimmed(std::string_view text);
std::string to_lower(std::string_view text);
bool iequals(std::string_view a, std::string_view b);

// The text as it may reach a terminal or the log: control characters (C0, DEL and C1, whether as a
// lone byte or in UTF-8) are written as \xNN, so that text from the data server cannot move the
// cursor, retitle the window or hide a line. Other bytes pass unchanged.
std::string with_controls_escaped(std::string_view text);

// The number read from the start of the text as far as it forms one (blanks ignored, optional
// sign and decimal point); 0 when the text does not start with a number.
double leading_number(std::string_view text);

// Narrows a count to the program's 16-bit integers; raises the overflow error when it does not fit.
std::int16_t to_int16(long long value);

} // namespace corvane
