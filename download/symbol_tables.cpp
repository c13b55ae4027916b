// The symbol tables of the data server and of the Reuters and Yahoo data vendors.
#include "download/symbol_tables.h"

#include <utility>

namespace corvane {

namespace {

using Row = std::pair<std::string_view, std::string_view>;

// The returned view points into the table or at the caller's own symbol, so it must be copied
// before that symbol goes; the callers here build a std::string at once.
template <std::size_t N> std::string_view look_up(const Row (&table)[N], std::string_view symbol) {
    for (const Row& row : table)
        if (row.first == symbol) return row.second;
    return symbol;
}

// Keys have no "$", because callers drop it before the lookup.
constexpr Row kWebSymbols[] = {
    {"NYA", "NYSE"},   {"XAX", "AMEX"},  {"COMPQ", "NASDAQ"}, {"SPX", "SP500"},
    {"NDX", "NAS100"}, {"INDU", "DJ30"}, {"TYX", "Rates"},
};

constexpr Row kReutersSymbols[] = {
    {"COMPQ", "IXIC"}, {"DUX", "DJU"}, {"INDU", "DJI"}, {"SOX", "SOXX"}, {"TRAN", "DJT"},
};

// Yahoo has no row for SOX: it keeps the service's form.
constexpr Row kYahooSymbols[] = {
    {"COMPQ", "IXIC"},
    {"DUX", "DJU"},
    {"INDU", "DJI"},
    {"TRAN", "DJT"},
};

template <std::size_t N>
std::string vendor_symbol(const Row (&table)[N], std::string_view prefix, std::string_view symbol) {
    // Only a "$" symbol is translated: with the Reuters table "$COMPQ" gives "_IXIC", while
    // "COMPQ" comes back unchanged.
    if (symbol.empty() || symbol.front() != '$') return std::string(symbol);
    return std::string(prefix) + std::string(look_up(table, symbol.substr(1)));
}

} // namespace

// Here the "$" is optional: "$INDU" and "INDU" both give "DJ30".
std::string web_symbol_for(std::string_view symbol) {
    if (!symbol.empty() && symbol.front() == '$') symbol.remove_prefix(1);
    return std::string(look_up(kWebSymbols, symbol));
}

std::string reuters_symbol_for(std::string_view symbol) {
    return vendor_symbol(kReutersSymbols, "_", symbol);
}

std::string yahoo_symbol_for(std::string_view symbol) {
    return vendor_symbol(kYahooSymbols, "^", symbol);
}

// Compares with the "$" still on, so pass the symbol as the list has it, before web_symbol_for;
// "NYA" gives false.
bool has_no_quarterly_data(std::string_view symbol) {
    return symbol == "$XAX" || symbol == "$NYA" || symbol == "$COMPQ";
}

} // namespace corvane
