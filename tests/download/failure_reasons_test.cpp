// The reasons of a run's failures: grouped by kind, each issue named once, in plain words.
#include "records/failure_reasons.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

AppError fetch_error(int number, const std::string& remote, long status = 0) {
    AppError e(number, "test");
    e.set_retrieval(remote, status);
    return e;
}

TEST(FailureReasons, GroupsTheFailuresByKindAndNamesEachIssueOnce) {
    FailureReasons reasons;
    EXPECT_TRUE(reasons.empty());
    for (const char* period : {"Daily", "Weekly"}) {
        reasons.note(fetch_error(err::HttpStatus, std::string("ABC") + period, 404), "$ABC", true);
        reasons.note(fetch_error(err::HttpStatus, std::string("DEF") + period, 404), "$DEF", true);
    }
    reasons.note(fetch_error(err::HttpStatus, "XYZDaily", 404), "XYZ", true);
    reasons.note(fetch_error(err::HttpStatus, "Update-Daily.csv", 404), "", false);
    reasons.note(fetch_error(err::HttpStatus, "Masterfile2.csv", 401), "", false);
    reasons.note(fetch_error(err::HttpStatus, "SPYDaily", 503), "SPY", true);
    reasons.note(fetch_error(err::TransferFailed, "QQQDaily", 200), "QQQ", true);
    reasons.note(fetch_error(err::BadBody, "DIADaily", 200), "DIA", true);
    reasons.note(fetch_error(err::CannotConnect, "IWMDaily"), "IWM", true);
    reasons.note(fetch_error(err::RequestTimedOut, "IWMDaily"), "IWM", true);
    // A failure that came from no fetch (a full disk) is no reason of this kind.
    reasons.note(AppError(err::PathFileAccess, "Path/File access error"), "GLD", true);
    EXPECT_FALSE(reasons.empty());
    EXPECT_EQ(reasons.lines("127.0.0.1:8765"),
              (std::vector<std::string>{
                  "The data server refused the login (HTTP 401). Check the user name and password on General "
                  "Settings.",
                  "The data server could not be reached at 127.0.0.1:8765.",
                  "The data server at 127.0.0.1:8765 did not answer in time.",
                  "3 issues were not found on the data server (HTTP 404): $ABC, $DEF, XYZ.",
                  "The data server does not have Update-Daily.csv (HTTP 404).",
                  "The data server answered HTTP 503 for SPY.",
                  "2 files arrived cut off or damaged from the data server and were not used: QQQ, DIA.",
              }));
    // Without an address there is nothing to name but the missing setting.
    FailureReasons no_address;
    no_address.note(fetch_error(err::CannotConnect, "Update-Daily.csv"), "", false);
    EXPECT_EQ(no_address.lines(""),
              std::vector<std::string>{"No data server address is set: enter it in the URL box on General Settings."});
    reasons.clear();
    EXPECT_TRUE(reasons.lines("x:80").empty());
}

TEST(FailureReasons, LongListsAreCutAfterADozenNames) {
    FailureReasons reasons;
    for (int i = 1; i <= 15; ++i)
        reasons.note(fetch_error(err::HttpStatus, "S" + std::to_string(i), 404), "S" + std::to_string(i),
                     true);
    EXPECT_EQ(reasons.lines("h:80"),
              std::vector<std::string>{"15 issues were not found on the data server (HTTP 404): "
                                       "S1, S2, S3, S4, S5, S6, S7, S8, S9, S10, S11, S12 "
                                       "and 3 more."});
}

TEST(FailureReasons, ServerAddressIsShownAsHostAndPort) {
    const std::pair<const char*, const char*> cases[] = {
        {"127.0.0.1:8765", "127.0.0.1:8765"},
        {"data.example.com", "data.example.com:80"},
        {" http://data.example.com:8080/corvanefiles/ ", "data.example.com:8080"},
        {"HTTPS://user:secret@data.example.com/x", "data.example.com:80"},
        {"", ""},
    };
    for (const auto& [typed, shown] : cases)
        EXPECT_EQ(server_host_and_port(typed), shown) << typed;
}

} // namespace
} // namespace corvane
