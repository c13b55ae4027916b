// UTF-8 inside the program, UTF-16 at every Windows call.
#pragma once

#include <string>
#include <string_view>

namespace corvane::win32 {

// The UTF-16 form of UTF-8 text; bytes that are no UTF-8 become U+FFFD.
std::wstring wide(std::string_view utf8);
// The UTF-8 form of UTF-16 text; unpaired surrogates become U+FFFD.
std::string utf8(std::wstring_view wide);
// The system's text for an error code (GetLastError), in UTF-8, without its final full stop.
std::string error_text(unsigned long code);

} // namespace corvane::win32
