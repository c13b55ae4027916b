// The single-byte code page that MetaStock readers show names and symbols in (Windows-1252).
#pragma once

#include <string>
#include <string_view>

namespace corvane::pxfiles {

// The text in Windows-1252, one byte per character, so that a fixed field cuts it between
// characters. UTF-8 text is converted: a character the code page lacks becomes its plain letter
// (accents dropped), else "?"; combining accents are dropped. Text that is not UTF-8 is taken to be
// in the code page already and kept as it is.
std::string to_windows_1252(std::string_view text);

} // namespace corvane::pxfiles
