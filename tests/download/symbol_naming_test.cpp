// Vendor symbol naming: the symbol tables and the three rewrite procedures of the window.
#include "download/symbol_tables.h"
#include "tests/download/download_fixture.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

// The lookup is exact and case-sensitive: "$indu" misses the "$INDU" row, so only its leading "$"
// is dropped or replaced. Only the first character counts, which is why "$$SPX" keeps its second
// "$" and "INDU$" passes unchanged. The web form also knows "SPX" without a "$", while the Reuters
// and Yahoo forms leave that spelling alone.
TEST(SymbolTables, GiveEveryFormOfTheServicesSymbols) {
    struct Case {
        const char* symbol;
        const char* web;
        const char* reuters;
        const char* yahoo;
    };
    const Case cases[] = {
        {"$NYA", "NYSE", "_NYA", "^NYA"},
        {"$XAX", "AMEX", "_XAX", "^XAX"},
        {"$COMPQ", "NASDAQ", "_IXIC", "^IXIC"},
        {"$SPX", "SP500", "_SPX", "^SPX"},
        {"$NDX", "NAS100", "_NDX", "^NDX"},
        {"$INDU", "DJ30", "_DJI", "^DJI"},
        {"$TYX", "Rates", "_TYX", "^TYX"},
        {"$DUX", "DUX", "_DJU", "^DJU"},
        {"$SOX", "SOX", "_SOXX", "^SOX"},
        {"$TRAN", "TRAN", "_DJT", "^DJT"},
        {"SPY", "SPY", "SPY", "SPY"},
        {"SPX", "SP500", "SPX", "SPX"},
        {"$indu", "indu", "_indu", "^indu"},
        {"$", "", "_", "^"},
        {"", "", "", ""},
        {"$$SPX", "$SPX", "_$SPX", "^$SPX"},
        {"INDU$", "INDU$", "INDU$", "INDU$"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(web_symbol_for(c.symbol), c.web) << c.symbol;
        EXPECT_EQ(reuters_symbol_for(c.symbol), c.reuters) << c.symbol;
        EXPECT_EQ(yahoo_symbol_for(c.symbol), c.yahoo) << c.symbol;
    }
}

// The symbol passed in is the form's own field, so this also shows that the result goes to
// WebSymbol without touching its source.
TEST(VendorNaming, WebSymbolCorrectionSetsWebSymbolAndLeavesTheSymbol) {
    test::DownloadFixture fx;
    fx.f.IssueSymbol = "$INDU";
    fx.f.WebSymbolCorrection(fx.f.IssueSymbol);
    EXPECT_EQ(fx.f.WebSymbol, "DJ30");
    EXPECT_EQ(fx.f.IssueSymbol, "$INDU");
    EXPECT_TRUE(fx.logged("Daily", "WebSymbolCorrection"));
}

TEST(VendorNaming, VendorRewritesActOnlyForTheirOwnVendorAndOnlyOnce) {
    struct Case {
        const char* vendor;
        const char* after_reuters;
        const char* after_yahoo;
    };
    // Each rewrite is called for the same record, Reuters first; the second finds no "$" any more.
    const Case cases[] = {
        {"eSignal", "$SOX", "$SOX"},
        {"Reuters", "_SOXX", "_SOXX"},
        {"Yahoo", "$SOX", "^SOX"},
        {"Other", "$SOX", "$SOX"},
    };
    // A fresh fixture for each row keeps one vendor's rewritten symbol out of the next.
    for (const Case& c : cases) {
        test::DownloadFixture fx;
        std::string vendor = c.vendor;
        // All four options are set explicitly, so exactly one vendor is on whatever the form
        // starts with.
        fx.f.VendoreSignal.set_value(vendor == "eSignal");
        fx.f.VendorReuters.set_value(vendor == "Reuters");
        fx.f.VendorYahoo.set_value(vendor == "Yahoo");
        fx.f.VendorOther.set_value(vendor == "Other");
        fx.f.IssueSymbol = "$SOX";
        fx.f.ReutersSymbolCorrection();
        EXPECT_EQ(fx.f.IssueSymbol, c.after_reuters) << vendor;
        fx.f.YahooSymbolCorrection();
        EXPECT_EQ(fx.f.IssueSymbol, c.after_yahoo) << vendor;
        // Calling both again must change nothing: "_SOXX" and "^SOX" no longer begin with "$".
        // Under the two vendors without a rewrite, "$SOX" still has its "$" and stays because the
        // vendor does not match.
        fx.f.ReutersSymbolCorrection();
        fx.f.YahooSymbolCorrection();
        EXPECT_EQ(fx.f.IssueSymbol, c.after_yahoo) << vendor << " (second calls)";
    }
}

TEST(VendorNaming, YahooRewriteLogsTheReutersLine) {
    test::DownloadFixture fx;
    fx.f.VendorYahoo.set_value(true);
    fx.f.IssueSymbol = "$TRAN";
    fx.f.YahooSymbolCorrection();
    EXPECT_EQ(fx.f.IssueSymbol, "^DJT");
    EXPECT_TRUE(fx.logged("Daily", "ReutersSymbolCorrection"));
    EXPECT_FALSE(fx.log_holds("YahooSymbolCorrection"));
}

} // namespace
} // namespace corvane
