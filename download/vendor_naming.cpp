// Vendor symbol naming: the server-side name of the current issue and the vendor rewrites of its symbol.
#include "form/form1.h"

#include "download/symbol_tables.h"

namespace corvane {

void Form1::WebSymbolCorrection(const std::string& symbol) {
    WriteLog("WebSymbolCorrection", PeriodName);
    WebSymbol = web_symbol_for(symbol);
}

void Form1::ReutersSymbolCorrection() {
    WriteLog("ReutersSymbolCorrection", PeriodName);
    if (IssueSymbol.empty() || IssueSymbol.front() != '$' || !VendorReuters.value()) return;
    IssueSymbol = reuters_symbol_for(IssueSymbol);
}

// The Yahoo rewrite writes the same log line as the Reuters one.
void Form1::YahooSymbolCorrection() {
    WriteLog("ReutersSymbolCorrection", PeriodName);
    if (IssueSymbol.empty() || IssueSymbol.front() != '$' || !VendorYahoo.value()) return;
    IssueSymbol = yahoo_symbol_for(IssueSymbol);
}

} // namespace corvane
