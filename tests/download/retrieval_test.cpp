// Fetching one file from the data server: every outcome against a real server on 127.0.0.1.
#include "base/local_time.h"
#include "base/utf8_path.h"
#include "tests/download/download_fixture.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

namespace corvane {
namespace {

using test::DownloadFixture;
using test::TestServer;

// Drives RetrieveDataFile against a local test server and checks what it leaves behind. A test
// builds a DownloadFixture, puts a body on its server under the path served() gives, sets any
// coding, fault rule or form setting, and only then fetches. It then compares the file in the Base
// directory, the error raised, the server's record of requests and the log. Table-driven tests
// build a new fixture for each case, so counters, log and connections start afresh; tests about
// state kept between fetches share one. Failure tests use directory_names to show that no partial
// file stays beside the stored one.
std::vector<std::string> directory_names(const std::string& directory) {
    std::vector<std::string> names;
    // The iteration order of a directory is unspecified and the names are not sorted. The callers
    // expect a single name, so this does not matter to them; a comparison with two or more names
    // would need a sort first.
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.push_back(text_of(entry.path().filename()));
    return names;
}

// A CR LF pair, a lone LF and a lone CR each end one line and are stored as CR LF, and a last line
// without an end is given one. The mixed case shows all of it: "a\r\nb\nc\rd" is stored as four
// lines, each with CR LF. The CR LF case shows that a pair is not doubled.
TEST(RetrieveDataFile, StoresTheBodyWithCrLfLineEndsInTheBaseDirectory) {
    struct Case {
        const char* what;
        std::string name;
        std::string body;
        std::string stored;
    };
    const std::string text = "CVCSV_System.txt";
    const std::string update = "Update-Daily.csv";
    const std::string row = test::update_line("SP500", test::data_row(3));
    const Case cases[] = {
        {"LF only", text, "a,1\nb,2\n", "a,1\r\nb,2\r\n"},
        {"CR LF", text, "a,1\r\nb,2\r\n", "a,1\r\nb,2\r\n"},
        {"mixed, no end", text, "a\r\nb\nc\rd", "a\r\nb\r\nc\r\nd\r\n"},
        {"blank lines", text, "\n\na\n", "\r\n\r\na\r\n"},
        {"empty body of a text file", text, "", ""},
        {"data file", "SP500Daily-CompositeStats.csv", test::data_file(1, 3, "\n"), test::data_file(1, 3)},
        {"update file, CR only", update, row + "\r" + row, row + "\r\n" + row + "\r\n"},
    };
    for (const Case& c : cases) {
        DownloadFixture fx;
        fx.server.put(DownloadFixture::served(c.name), c.body);
        // The Base directory does not exist yet: the retrieval makes it.
        fx.f.RetrieveDataFile(c.name, c.name);
        EXPECT_EQ(test::read_file(fx.base_path(c.name)), c.stored) << c.what;
        EXPECT_EQ(fx.f.GetFileCount, 1) << c.what;
        // Comparing the whole list, not just looking for the name in it, also shows that one fetch
        // sends exactly one request.
        EXPECT_EQ(fx.server.requests(), std::vector<std::string>{DownloadFixture::served(c.name)});
        EXPECT_TRUE(fx.logged("Daily", "RetrieveDataFile")) << c.what;
    }
}

TEST(RetrieveDataFile, CodedAndPlainAnswersGiveByteIdenticalFiles) {
    struct Case {
        const char* what;
        std::string name;
        std::string body;
    };
    std::string many_rows;
    // Row i has day 1 + i % 28, so the day stays within 1 to 28, and ends with CR LF when i
    // divides by 3, otherwise with LF. Row 27 has day 28 and CR LF; row 28 starts again at day 1
    // with LF. The mixed ends over a long body exercise line-end handling where one chunk meets
    // the next.
    for (int i = 0; i < 3000; ++i)
        many_rows += test::update_line("K" + std::to_string(i), test::data_row(1 + i % 28)) + (i % 3 ? "\n" : "\r\n");
    const Case cases[] = {
        {"text, LF and CR line ends, no end", "CVCSV_System.txt", "a,1\nb,2\rc\r\n\nd"},
        {"data file", "SP500Daily-CompositeStats.csv", test::data_file(1, 28, "\n")},
        {"update file over many chunks", "Update-Daily.csv", many_rows},
        {"empty text", "CVCSV_System.txt", ""},
    };
    using Encoding = TestServer::Encoding;
    for (const Case& c : cases) {
        std::string plain;
        // Encoding::None has to come first: its pass fills plain, which the Gzip and Deflate
        // passes are compared with. The variable is declared outside this loop so that it lasts
        // from one fixture to the next.
        for (Encoding encoding : {Encoding::None, Encoding::Gzip, Encoding::Deflate}) {
            DownloadFixture fx;
            fx.server.set_encoding(encoding);
            fx.server.put(DownloadFixture::served(c.name), c.body);
            fx.f.RetrieveDataFile(c.name, c.name);
            const std::string stored = test::read_file(fx.base_path(c.name));
            if (encoding == Encoding::None)
                plain = stored;
            else
                EXPECT_EQ(stored, plain) << c.what << ", coding " << static_cast<int>(encoding);
            // The request offers both codings, and the coded answers were coded on the wire.
            ASSERT_EQ(fx.server.accepted_encodings().size(), 1u) << c.what;
            // Index 0 is valid here because the ASSERT above ends the test unless exactly one
            // header was recorded.
            EXPECT_NE(fx.server.accepted_encodings()[0].find("gzip"), std::string::npos);
            EXPECT_NE(fx.server.accepted_encodings()[0].find("deflate"), std::string::npos);
            EXPECT_EQ(fx.server.coded_answers(), encoding == Encoding::None ? 0u : 1u) << c.what;
        }
    }
}

// The two cuts are noticed in different places. With an announced length the transfer itself comes
// up short and fails as TransferFailed. Without one, the close looks like a normal end, so the
// check of the content has to refuse the body as BadBody. The coding must change neither result.
TEST(RetrieveDataFile, ACutCodedBodyIsRefusedLikeACutPlainOne) {
    using Encoding = TestServer::Encoding;
    const std::string name = "SP500Daily-CompositeStats.csv";
    const std::string body = test::data_file(1, 20);
    struct Case {
        const char* what;
        TestServer::Rule rule;
        int error_number;
    };
    const Case cases[] = {
        {"length announced, connection dropped half way", {TestServer::Behaviour::CutOff, 200, 0},
         err::TransferFailed},
        {"no length, cut within a line", {TestServer::Behaviour::Unframed, 200, 0, body.size() / 2 + 7},
         err::BadBody},
    };
    for (const Case& c : cases) {
        for (Encoding encoding : {Encoding::None, Encoding::Gzip, Encoding::Deflate}) {
            DownloadFixture fx;
            // The old file holds other rows than the served body, so a replaced or partly
            // overwritten file would differ from it.
            const std::string before = test::data_file(1, 5);
            test::write_raw(fx.base_path(name), before);
            fx.server.set_encoding(encoding);
            fx.server.put(DownloadFixture::served(name), body);
            fx.server.set_rule(DownloadFixture::served(name), c.rule);
            try {
                fx.f.RetrieveDataFile(name, name);
                ADD_FAILURE() << c.what << ", coding " << static_cast<int>(encoding) << ": no error";
            } catch (const AppError& e) {
                EXPECT_EQ(e.number(), c.error_number)
                    << c.what << ", coding " << static_cast<int>(encoding) << ": " << e.description();
            }
            // Every attempt was answered coded: the retries ask as the first request does.
            const std::size_t attempts = 1 + static_cast<std::size_t>(fx.f.RetryCount());
            EXPECT_EQ(fx.server.coded_answers(), encoding == Encoding::None ? 0u : attempts) << c.what;
            EXPECT_EQ(test::read_file(fx.base_path(name)), before) << c.what;
            // A temporary file left behind by a failed attempt would appear here as a second name.
            EXPECT_EQ(directory_names(fx.data_dir() + "Base"), std::vector<std::string>{name}) << c.what;
        }
    }
}

// A fault that may pass costs one request plus the retries it needs, up to the number in the box.
// Two dropped connections with "3" in the box take 3 requests, the last one successful; a lasting
// 500 with "2" also takes 3, but ends in the error. Statuses 404 and 401 and a page that is not
// data are final after one request. "99" gives 11 requests, so the box counts for at most 10
// retries.
TEST(RetrieveDataFile, FailuresThatMayPassAreTriedAgainAsOftenAsTheRetriesBoxSays) {
    const std::string name = "SP500Daily-CompositeStats.csv";
    const std::string body = test::data_file(1, 20);
    using B = TestServer::Behaviour;
    struct Case {
        const char* what;
        TestServer::Rule rule;
        const char* retries;
        int error_number; // 0: the file is fetched in the end
        std::size_t requests;
    };
    const Case cases[] = {
        {"server error once", {B::Status, 503, 0, 0, 1}, "1", 0, 2},
        {"connection dropped twice", {B::CutOff, 200, 0, 0, 2}, "3", 0, 3},
        {"cut without a length, always", {B::Unframed, 200, 0, body.size() / 2 + 7}, "2", err::BadBody, 3},
        {"stall past the time-out, always", {B::Stall, 200, 3}, "1", err::RequestTimedOut, 2},
        {"server error, always", {B::Status, 500, 0}, "2", err::HttpStatus, 3},
        {"missing file: final", {B::Status, 404, 0}, "3", err::HttpStatus, 1},
        {"refused login: final", {B::Status, 401, 0}, "3", err::HttpStatus, 1},
        {"an error page with status 200: final", {}, "3", err::BadBody, 1},
        {"a number past the most retries", {B::Status, 500, 0}, "99", err::HttpStatus, 11},
    };
    for (const Case& c : cases) {
        DownloadFixture fx;
        // The stalled answer takes 3 seconds, so a limit of 1 second is sure to run out first.
        // Raising this to 3 or more would let the stall case through.
        fx.f.RequestTimeoutSeconds = 1;
        fx.f.RetryPauseSeconds = 0.01;
        fx.f.RetryNumber.set_text(c.retries);
        const std::string before = test::data_file(1, 5);
        test::write_raw(fx.base_path(name), before);
        // The case's label decides which body is served. Rewording "error page" in the table would
        // serve good data instead, and the expected BadBody would not come.
        const bool error_page = std::string(c.what).find("error page") != std::string::npos;
        fx.server.put(DownloadFixture::served(name), error_page ? "<html><body>Please log in</body></html>\n" : body);
        fx.server.set_rule(DownloadFixture::served(name), c.rule);
        // Stays 0 when nothing is thrown, which is the value the table uses for a fetch that
        // succeeds in the end.
        int number = 0;
        try {
            fx.f.RetrieveDataFile(name, name);
        } catch (const AppError& e) {
            number = e.number();
        }
        EXPECT_EQ(number, c.error_number) << c.what;
        EXPECT_EQ(fx.server.request_count(DownloadFixture::served(name)), c.requests) << c.what;
        // The body can be compared unchanged because data_file ends its lines with CR LF unless
        // told otherwise, so storing it alters nothing.
        EXPECT_EQ(test::read_file(fx.base_path(name)), c.error_number == 0 ? body : before) << c.what;
        EXPECT_EQ(directory_names(fx.data_dir() + "Base"), std::vector<std::string>{name}) << c.what;
        // Each further attempt is logged with what failed before it; one fetch counts once.
        EXPECT_EQ(fx.log_holds("RetrieveDataFile retry 1 of "), c.requests > 1) << c.what;
        EXPECT_EQ(fx.f.GetFileCount, 1) << c.what;
    }
}

// An HTTP date (IMF-fixdate) the given seconds from now.
std::string http_date_in(int seconds) {
    // A negative number of seconds gives a date in the past, which the test below uses for a
    // Retry-After that has already run out.
    const std::time_t when = std::time(nullptr) + seconds;
    std::tm utc{};
    utc_time(when, utc);
    char text[64];
    // The day and month names follow the C locale of the process. HTTP dates need the English
    // ones, which the default "C" locale gives. GMT is written as plain text, so the fields must
    // already be in UTC. The result has 29 characters, well within the buffer.
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
    return text;
}

// A Retry-After of up to 60 seconds on a 503 or 429 replaces the normal pause, whether given as a
// number or a date. At 61 the fetch fails at once and the wait asked for travels in the error.
// Text that cannot be read, or the header on a 500, leaves the normal pause in force.
TEST(RetrieveDataFile, ARetryWaitsAsLongAsTheServerAsksUpToAMinute) {
    const std::string name = "SP500Daily-CompositeStats.csv";
    const std::string body = test::data_file(1, 9);
    using B = TestServer::Behaviour;
    struct Case {
        const char* what;
        int status;
        std::string retry_after;
        double reported;               // what the failure carries: below 0 for nothing
        double paused_from, paused_to; // the pause before the retry; below 0: no retry
    };
    const double normal = 0.01; // RetryPauseSeconds
    // The dates are worked out when this table is built, in whole seconds, and the cases run
    // later. The half-minute case therefore accepts a pause from 28 to 31 seconds rather than
    // exactly 30.
    const Case cases[] = {
        {"503, 2 seconds", 503, "2", 2, 2, 2},
        {"429, 2 seconds", 429, " 2 ", 2, 2, 2},
        {"503, a minute", 503, "60", 60, 60, 60},
        {"503, no pause", 503, "0", 0, 0, 0},
        {"503, a date half a minute ahead", 503, http_date_in(30), 30, 28, 31},
        {"503, a date past", 503, http_date_in(-300), 0, 0, 0},
        {"503, junk", 503, "soon", -1, normal, normal},
        {"500 asks nothing of a retry", 500, "2", 2, normal, normal},
        {"503, more than a minute", 503, "61", 61, -1, -1},
        {"429, an hour", 429, "3600", 3600, -1, -1},
        {"503, a date an hour ahead", 503, http_date_in(3600), 3600, -1, -1},
    };
    for (const Case& c : cases) {
        DownloadFixture fx;
        fx.f.RetryPauseSeconds = normal;
        fx.f.RetryNumber.set_text("2");
        fx.server.put(DownloadFixture::served(name), body);
        // The fifth value limits the rule to one request, so a retry gets the body. That is why a
        // case that retries ends with 2 requests although the box allows 2 retries.
        fx.server.set_rule(DownloadFixture::served(name), {B::Status, c.status, 0, 0, 1, c.retry_after});
        const double before = fx.tp.clock.monotonic_seconds();
        const bool retried = c.paused_from >= 0;
        if (retried) {
            fx.f.RetrieveDataFile(name, name);
            EXPECT_EQ(test::read_file(fx.base_path(name)), body) << c.what;
        } else {
            try {
                fx.f.RetrieveDataFile(name, name);
                ADD_FAILURE() << c.what << ": no error";
            } catch (const AppError& e) {
                EXPECT_EQ(e.number(), err::HttpStatus) << c.what;
                EXPECT_EQ(e.http_status(), c.status) << c.what;
                // The margin of 2 seconds is for the case with a date, where time has passed since
                // the table was built.
                EXPECT_NEAR(e.retry_after_seconds(), c.reported, 2) << c.what;
            }
            EXPECT_TRUE(
                fx.log_holds("RetrieveDataFile - " + name + " - the data server asks to be asked again in "))
                << c.what;
            EXPECT_TRUE(fx.log_holds(" seconds (Retry-After), more than a minute: not retried")) << c.what;
        }
        // The window's events run while it waits: the pause goes by on the program's clock.
        const double paused = fx.tp.clock.monotonic_seconds() - before;
        if (retried) {
            // The small margin absorbs rounding when clock readings are subtracted.
            EXPECT_GE(paused, c.paused_from - 1e-9) << c.what;
            EXPECT_LE(paused, c.paused_to + 1e-9) << c.what;
        } else {
            // An exact zero can be expected because the fixture's clock stands still unless the
            // program waits on it.
            EXPECT_EQ(paused, 0) << c.what;
        }
        EXPECT_EQ(fx.server.request_count(DownloadFixture::served(name)), retried ? 2u : 1u) << c.what;
        EXPECT_EQ(fx.log_holds("RetrieveDataFile retry 1 of 2"), retried) << c.what;
        // The retry's log line says when it waited as the server asked.
        const bool asked = c.status != 500 && c.reported >= 0;
        // A reported value of 0 still counts as asked: the server named a pause, even if it was
        // none. The 500 case is left out by its status, since its header is ignored, and the junk
        // case by its -1.
        EXPECT_EQ(fx.log_holds(" seconds the server asks for"), retried && asked) << c.what;
    }
}

// The form remembers between fetches that the retries ran out, so one fixture serves all four
// files and their order matters. With 2 retries, A takes 3 requests and B just 1. C arrives and
// brings the retries back, so D, which fails once, is asked a second time and stored. Without C, D
// would fail on its first answer.
TEST(RetrieveDataFile, AfterAFetchUsedUpItsRetriesTheNextFilesAreAskedOnceUntilOneArrives) {
    // A server that is down would otherwise cost every file of the run its retries.
    DownloadFixture fx;
    fx.f.RetryPauseSeconds = 0.01;
    fx.f.RetryNumber.set_text("2");
    using B = TestServer::Behaviour;
    const std::string body = test::data_file(1, 9);
    for (const char* symbol : {"A", "B", "C", "D"}) fx.server.put(DownloadFixture::served(std::string(symbol) + ".csv"), body);
    fx.server.set_rule(DownloadFixture::served("A.csv"), {B::Status, 503, 0});
    fx.server.set_rule(DownloadFixture::served("B.csv"), {B::Status, 503, 0});
    fx.server.set_rule(DownloadFixture::served("D.csv"), {B::Status, 503, 0, 0, 1});
    for (const char* name : {"A.csv", "B.csv"}) EXPECT_THROW(fx.f.RetrieveDataFile(name, name), AppError) << name;
    fx.f.RetrieveDataFile("C.csv", "C.csv");
    fx.f.RetrieveDataFile("D.csv", "D.csv");
    const std::pair<const char*, std::size_t> requests[] = {{"A.csv", 3}, {"B.csv", 1}, {"C.csv", 1}, {"D.csv", 2}};
    for (const auto& [name, count] : requests)
        EXPECT_EQ(fx.server.request_count(DownloadFixture::served(name)), count) << name;
    EXPECT_EQ(test::read_file(fx.base_path("D.csv")), body);
}

TEST(RetrieveDataFile, UnframedBodyIsStoredOnlyWhenItEndsWithALineEnd) {
    // A body ended only by the connection's close: complete when its last line is ended.
    DownloadFixture fx;
    const std::string name = "SP500Daily-CompositeStats.csv";
    fx.server.put(DownloadFixture::served(name), test::data_file(1, 6));
    // No cut position is given, so the whole body is sent and the closing connection is the sole
    // sign of its end.
    fx.server.set_rule(DownloadFixture::served(name), {TestServer::Behaviour::Unframed, 200, 0});
    fx.f.RetrieveDataFile(name, name);
    EXPECT_EQ(test::read_file(fx.base_path(name)), test::data_file(1, 6));
}

TEST(RetrieveDataFile, EveryFailureRaisesAndLeavesTheStoredFileWhole) {
    struct Case {
        const char* what;
        int error_number;
        const char* in_description;
        // Runs after the old file is written and before the fetch, so a case can change both the
        // server and the form.
        std::function<void(DownloadFixture&)> arrange;
    };
    const std::string name = "SP500Daily-CompositeStats.csv";
    const Case cases[] = {
        {"wrong password", err::HttpStatus, "401",
         [&](DownloadFixture& fx) {
             fx.server.put(DownloadFixture::served(name), test::data_file(1, 9));
             // Changed after the fixture is built, so the server still expects the original
             // password and answers 401.
             fx.f.Password.set_text("wrong-password");
         }},
        {"missing file", err::HttpStatus, "404", [](DownloadFixture&) {}},
        {"server error", err::HttpStatus, "500",
         [&](DownloadFixture& fx) {
             fx.server.put(DownloadFixture::served(name), test::data_file(1, 9));
             fx.server.set_rule(DownloadFixture::served(name), {TestServer::Behaviour::Status, 500, 0});
         }},
        {"stall past the time-out", err::RequestTimedOut, "",
         [&](DownloadFixture& fx) {
             fx.server.put(DownloadFixture::served(name), test::data_file(1, 9));
             fx.server.set_rule(DownloadFixture::served(name), {TestServer::Behaviour::Stall, 200, 3});
             fx.f.RequestTimeoutSeconds = 1;
         }},
        {"body cut off", err::TransferFailed, "",
         [&](DownloadFixture& fx) {
             fx.server.put(DownloadFixture::served(name), test::data_file(1, 20));
             fx.server.set_rule(DownloadFixture::served(name), {TestServer::Behaviour::CutOff, 200, 0});
         }},
        {"body cut off without a length header", err::BadBody, "cut off",
         [&](DownloadFixture& fx) {
             std::string body = test::data_file(1, 20);
             fx.server.put(DownloadFixture::served(name), body);
             fx.server.set_rule(DownloadFixture::served(name),
                                {TestServer::Behaviour::Unframed, 200, 0, body.size() / 2 + 7});
         }},
        {"an error page with status 200", err::BadBody, "line 1 holds 1 fields",
         [&](DownloadFixture& fx) {
             // The page is one line without a comma, so it counts as a line of 1 field, which is
             // what the expected description reports.
             fx.server.put(DownloadFixture::served(name), "<html><body>Please log in</body></html>\n");
         }},
        {"an empty body with status 200", err::BadBody, "empty",
         [&](DownloadFixture& fx) { fx.server.put(DownloadFixture::served(name), ""); }},
        {"a heading and one garbage row", err::BadBody, "line 2",
         [&](DownloadFixture& fx) {
             fx.server.put(DownloadFixture::served(name), test::data_heading() + "\r\ngarbage,1,2\r\n");
         }},
        {"a row missing a field", err::BadBody, "line 3 holds 67 fields",
         [&](DownloadFixture& fx) {
             std::vector<std::string> lines = test::data_lines(1, 4);
             lines[2].erase(lines[2].rfind(','));
             std::string body;
             for (const std::string& line : lines) body += line + "\r\n";
             fx.server.put(DownloadFixture::served(name), body);
         }},
        {"no server", err::CannotConnect, "",
         [](DownloadFixture& fx) {
             // A port that nothing listens on.
             fx.f.IPAddress.set_text("127.0.0.1:1");
             fx.f.SelectDataSet();
         }},
        {"no server address", err::CannotConnect, "no server address",
         [](DownloadFixture& fx) {
             fx.f.IPAddress.set_text("");
             fx.f.SelectDataSet();
         }},
    };
    for (const Case& c : cases) {
        DownloadFixture fx;
        const std::string before = test::data_file(1, 5);
        test::write_raw(fx.base_path(name), before);
        c.arrange(fx);
        try {
            fx.f.RetrieveDataFile(name, name);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const AppError& e) {
            EXPECT_EQ(e.number(), c.error_number) << c.what << ": " << e.description();
            EXPECT_NE(e.description().find(c.in_description), std::string::npos)
                << c.what << ": " << e.description();
        }
        EXPECT_EQ(test::read_file(fx.base_path(name)), before) << c.what;
        EXPECT_EQ(directory_names(fx.data_dir() + "Base"), std::vector<std::string>{name}) << c.what;
        // The counter goes up for a fetch that fails too; it counts fetches, not stored files.
        EXPECT_EQ(fx.f.GetFileCount, 1) << c.what;
        // The text is read after arrange has run, so the wrong-password case looks for the wrong
        // password that was actually sent.
        EXPECT_FALSE(fx.log_holds(fx.f.Password.text())) << c.what;
    }
}

TEST(RetrieveDataFile, CredentialsGoByBasicAuthenticationAndNeverIntoTheAddressOrTheLog) {
    // Characters that would change the host or the path if they were spliced into the address.
    const std::string user = "us:er@127.0.0.2";
    const std::string password = "p@ss:/w#rd?x=1";
    DownloadFixture fx(user, password);
    const std::string row = test::update_line("SP500", test::data_row(2, 'W'));
    fx.server.put(DownloadFixture::served("Update-Weekly.csv"), row + "\n");
    // The log entry is filed under this period, which is why the check further down looks for
    // "Weekly".
    fx.f.PeriodName = "Weekly";
    fx.f.RetrieveDataFile("Update-Weekly.csv", "Update-Weekly.csv");
    EXPECT_EQ(test::read_file(fx.base_path("Update-Weekly.csv")), row + "\r\n");
    // One request in the list means that the credentials went out with the first request, not
    // after a refusal. The path is the plain one, so nothing of the user name or password got into
    // it.
    EXPECT_EQ(fx.server.requests(), std::vector<std::string>{DownloadFixture::served("Update-Weekly.csv")});
    ASSERT_EQ(fx.server.authorizations().size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this tests that the
    // header begins with the scheme name.
    EXPECT_EQ(fx.server.authorizations()[0].rfind("Basic ", 0), 0u);
    EXPECT_TRUE(fx.logged("Weekly", "RetrieveDataFile"));
    EXPECT_FALSE(fx.log_holds(password));
}

TEST(RetrieveDataFile, SendsOddRemoteNamesAsEncodedPathSegments) {
    struct Case {
        const char* remote;
        const char* served_as;
        const char* local;
        const char* stored_as;
    };
    // The server records decoded paths, so a space, #, % and ? must arrive as part of the name and
    // not end the path or start a query. A backslash separates directories and is sent as a slash;
    // a leading one is dropped, in the remote name and in the local one.
    const Case cases[] = {
        {"odd name#1%?.csv", "odd name#1%?.csv", "odd.csv", "odd.csv"},
        {"sub\\file.csv", "sub/file.csv", "file.csv", "file.csv"},
        {"\\CVCSV_System.txt", "CVCSV_System.txt", "\\CVCSV_System.txt", "CVCSV_System.txt"},
        {"$SPX&x=1+2.csv", "$SPX&x=1+2.csv", "$SPX.csv", "$SPX.csv"},
    };
    for (const Case& c : cases) {
        DownloadFixture fx;
        // One field per line would be refused under a CompositeStats name. These names carry no
        // such check, so the text is stored with just its line end changed.
        fx.server.put(DownloadFixture::served(c.served_as), "content\n");
        fx.f.RetrieveDataFile(c.remote, c.local);
        EXPECT_EQ(fx.server.requests(), std::vector<std::string>{DownloadFixture::served(c.served_as)})
            << c.remote;
        EXPECT_EQ(test::read_file(fx.base_path(c.stored_as)), "content\r\n") << c.remote;
    }
}

TEST(RetrieveDataFile, SecondRequestReusesTheConnection) {
    DownloadFixture fx;
    fx.server.put(DownloadFixture::served("Update-Daily.csv"), test::update_line("SP500", test::data_row(1)) + "\n");
    fx.server.put(DownloadFixture::served("Update-Weekly.csv"), test::update_line("SP500", test::data_row(1, 'W')) + "\n");
    fx.f.RetrieveDataFile("Update-Daily.csv", "Update-Daily.csv");
    // The count covers the latest fetch alone, so it has to be read before the next one. The first
    // fetch opens a connection and gives 1; the second finds it still open and gives 0. Both must
    // go through the same fixture, which owns the client that keeps the connection.
    EXPECT_EQ(fx.tp.http.last_new_connections(), 1);
    fx.f.RetrieveDataFile("Update-Weekly.csv", "Update-Weekly.csv");
    EXPECT_EQ(fx.tp.http.last_new_connections(), 0);
    EXPECT_EQ(fx.f.GetFileCount, 2);
}

} // namespace
} // namespace corvane
