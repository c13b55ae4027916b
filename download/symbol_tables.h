// The three written forms of an issue's symbol: the data server's name for it and the local
// names of the Reuters and Yahoo data vendors.
#pragma once

#include <string>
#include <string_view>

namespace corvane {

// The server-side name: a leading "$" dropped, then the web symbol table (exact, case-sensitive);
// a symbol not in the table stays as it is.
std::string web_symbol_for(std::string_view symbol);

// The vendor forms of a symbol that begins with "$": the "$" dropped, the vendor's table applied
// (a symbol not in it stays as it is) and the vendor's prefix put in front. Any other symbol is
// returned unchanged.
std::string reuters_symbol_for(std::string_view symbol);
std::string yahoo_symbol_for(std::string_view symbol);

// The issues the service keeps no Quarterly data for: the Quarterly pass goes past them.
bool has_no_quarterly_data(std::string_view symbol);

} // namespace corvane
