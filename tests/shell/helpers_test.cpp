// The shared helpers: the number text form and the comma-separated field reader.
#include "download/body_check.h"
#include "base/number_text.h"
#include "base/utf8_path.h"
#include "files/text_files.h"
#include "tests/support/fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

namespace corvane {
namespace {

// These tests pin the exact results of the shared helpers for numbers, control characters, paths,
// text files and downloaded bodies. Pure functions run through tables of input and expected
// output, while each file test works in a TempInstall of its own, so no files pass from one test
// to the next. For AtomicTextFile the order is construct, write, commit, and the target keeps its
// old content until the commit. BodyCheck sits in front of it: what add returns is written piece
// by piece, then finish gives a verdict whose tail must be written before the commit. Failures are
// told apart by the number an AppError carries.
TEST(NumberText, MatchesTheProgramsTextFormOfNumbers) {
    struct Case {
        double value;
        const char* text;
    };
    // A number that is not negative has a blank where the minus sign would be, and no zero stands
    // before the point. Digits stop at 15: 0.1 + 0.2 is 0.30000000000000004 as a double and still
    // gives " .3". The two values around 1E+15 fix where the exponent form starts, since
    // 999999999999999 is still written out.
    const Case cases[] = {
        {0, " 0"},        {1, " 1"},           {-1, "-1"},         {0.5, " .5"},
        {-0.5, "-.5"},    {2990.5, " 2990.5"}, {20121102, " 20121102"}, {12, " 12"},
        {1e15, " 1E+15"}, {1.5e16, " 1.5E+16"}, {999999999999999, " 999999999999999"},
        {0.1 + 0.2, " .3"}, {-1234.25, "-1234.25"}, {1.0 / 3, " .333333333333333"},
    };
    for (const Case& c : cases) EXPECT_EQ(NumberText(c.value), c.text) << c.value;
}

TEST(LeadingNumber, ReadsTheNumberAtTheStartOfTheText) {
    struct Case {
        const char* text;
        double value;
    };
    // Reading stops at the first character that cannot belong to the number, so "4x" gives 4, and
    // text with no number in front gives 0 instead of an error. Blanks are skipped even between
    // digits, which is why " 1 2" is 12 and not 1.
    const Case cases[] = {{"3", 3}, {"2.5", 2.5}, {"4x", 4}, {"", 0}, {"x4", 0}, {" -2", -2}, {"0", 0}, {" 1 2", 12}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(leading_number(c.text), c.value) << c.text;
}

TEST(WithControlsEscaped, ShowsControlCharactersAndKeepsEveryOtherByte) {
    struct Case {
        std::string text;
        std::string shown;
    };
    // The doubled backslashes in the expected text stand for visible characters: one ESC byte
    // becomes the four characters \x1b. The NUL case passes its length, 8, because a plain literal
    // would end at the NUL. Literals are split after \x9b because the following 2 would otherwise
    // be read as another hex digit.
    const Case cases[] = {
        {"$SPX - S&P 500", "$SPX - S&P 500"},
        {"\x1b[2J\x1b]0;owned\x07X", "\\x1b[2J\\x1b]0;owned\\x07X"},
        {"a\tb\r\nc", "a\\x09b\\x0d\\x0ac"},
        {std::string("nul\0del\x7f", 8), "nul\\x00del\\x7f"},
        // UTF-8 letters stay; the C1 controls, encoded or as lone bytes, are shown.
        {"Soci\xc3\xa9t\xc3\xa9 \xe2\x82\xac", "Soci\xc3\xa9t\xc3\xa9 \xe2\x82\xac"},
        {"x\xc2\x9b"
         "2Jy",
         "x\\xc2\\x9b2Jy"},
        {"x\x9b"
         "2J",
         "x\\x9b2J"},
        // A letter of an 8-bit code page passes as it is.
        {"Soci\xe9t\xe9", "Soci\xe9t\xe9"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(with_controls_escaped(c.text), c.shown) << c.shown;
}

// The program's UTF-8 path text reaches std::filesystem as the same letters and comes back as the
// same bytes: names, their parts and paths joined from them.
TEST(Utf8Path, PathTextRoundTripsThroughFilesystemPaths) {
    struct Case {
        const char* text;
        const char* file_name; // what filename() gives
        const char* parent;    // what parent_path() gives
    };
    // A path that ends in a separator has an empty file name, and its parent is the same path
    // without that separator.
    const Case cases[] = {
        {"/tmp/Kurse ü €/CSVFiles/Daily/SPY.csv", "SPY.csv", "/tmp/Kurse ü €/CSVFiles/Daily"},
        {"Kurse ü €/", "", "Kurse ü €"},
        {"Daily/\u00c4rger \u65e5\u672c.csv", "\u00c4rger \u65e5\u672c.csv", "Daily"},
        {"plain/ascii.txt", "ascii.txt", "plain"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        const std::filesystem::path path = path_of(c.text);
        EXPECT_EQ(text_of(path), c.text);
        EXPECT_EQ(text_of(path.filename()), c.file_name) << c.text;
        EXPECT_EQ(text_of(path.parent_path()), c.parent) << c.text;
    }
    // Joining inserts the system's own separator, a backslash on Windows, so the expected text is
    // built from preferred_separator. The cast is needed because that constant is a wide character
    // there.
    EXPECT_EQ(text_of(path_of("Kurse ü €") / path_of("Feedlet")),
              "Kurse ü €" + std::string(1, static_cast<char>(std::filesystem::path::preferred_separator)) + "Feedlet");
    // The letters themselves, as the system reads them: one code point each, not one per byte.
    EXPECT_TRUE(path_of("ü").u32string() == U"\u00fc");
    // These nine letters take twelve bytes in UTF-8, two for ü and three for €. A conversion that
    // widened each byte by itself could pass the round trips above but not this comparison.
    EXPECT_TRUE(path_of("Kurse ü €").u32string() == U"Kurse \u00fc \u20ac");
}

TEST(ToInt16, RaisesOverflowOutsideSixteenBits) {
    EXPECT_EQ(to_int16(32767), 32767);
    EXPECT_EQ(to_int16(-32768), -32768);
    try {
        to_int16(32768);
        // FAIL returns from the test and throws no AppError, so the handler below cannot take a
        // missing overflow for the expected one.
        FAIL() << "no overflow";
    } catch (const AppError& e) {
        EXPECT_EQ(e.number(), err::Overflow);
    }
}

TEST(FieldReader, SplitsFieldsAtCommasAndLineEnds) {
    test::TempInstall install;
    std::string path = install.path("fields.csv");
    // The text covers blanks around a field, a comma inside quotes, a line of one field, an empty
    // field after a trailing comma and a last line without an end.
    test::write_raw(path, " S&P 500 Index (SPX) , $SPX \r\n\"Quoted, name\",SYM\r\nLonely\r\nx,\r\nlast,line");
    FieldReader reader(path);
    std::vector<std::string> fields;
    while (!reader.at_end()) fields.push_back(reader.read_field());
    // The five lines come back as nine fields in one flat sequence. Nothing marks where a line
    // ended, so a caller has to know how many fields a row holds.
    EXPECT_EQ(fields, (std::vector<std::string>{"S&P 500 Index (SPX)", "$SPX", "Quoted, name", "SYM", "Lonely", "x",
                                                "", "last", "line"}));
    try {
        // Reading once at_end is true raises an error instead of returning an empty field, so
        // callers must test at_end before each read.
        reader.read_field();
        FAIL() << "read past the end";
    } catch (const AppError& e) {
        EXPECT_EQ(e.number(), err::InputPastEnd);
    }
}

TEST(FieldReader, ReadsWholeLinesWithAnyLineEnd) {
    test::TempInstall install;
    std::string path = install.path("lines.txt");
    // read_line keeps commas and the blanks around them, unlike read_field, and an empty line
    // counts as a line.
    test::write_raw(path, "a, b ,c\r\n\r\nunix\nlast");
    FieldReader reader(path);
    std::vector<std::string> lines;
    while (!reader.at_end()) lines.push_back(reader.read_line());
    EXPECT_EQ(lines, (std::vector<std::string>{"a, b ,c", "", "unix", "last"}));
}

TEST(FieldReader, MissingFileRaisesFileNotFound) {
    test::TempInstall install;
    try {
        FieldReader reader(install.path("missing.csv"));
        FAIL() << "opened a missing file";
    } catch (const AppError& e) {
        EXPECT_EQ(e.number(), err::FileNotFound);
    }
}

TEST(AtomicTextFile, LeavesTheTargetWholeUntilCommitted) {
    test::TempInstall install;
    std::string path = install.path("list.csv");
    test::write_raw(path, "old\r\n");
    {
        // The inner scope destroys this object before the checks that follow, so they see what an
        // uncommitted file leaves behind.
        AtomicTextFile file(path);
        file.write_line("new");
        EXPECT_EQ(test::read_file(path), "old\r\n");
        // Dropped without commit, as when an error ends the writing.
    }
    EXPECT_EQ(test::read_file(path), "old\r\n");
    // The count covers only the root's direct entries; a temporary file left there would make it
    // 3.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(install.root()), {}), 2); // Feedlet/ and list.csv
    AtomicTextFile file(path);
    file.write_line("new");
    file.commit();
    EXPECT_EQ(test::read_file(path), "new\r\n");
}

// Pieces of every size, some larger than the write buffer, arrive whole and in order, whether the
// file is flushed to the disk before it replaces the old one or not.
TEST(AtomicTextFile, WritesEveryPieceInOrderWithEitherDurability) {
    test::TempInstall install;
    std::string path = install.path("big.csv");
    for (Durability durability : {Durability::Sync, Durability::Deferred}) {
        // Restoring the old content each round keeps the second durability from passing on the
        // first one's result.
        test::write_raw(path, "old\r\n");
        std::string expected;
        AtomicTextFile file(path);
        for (std::size_t size : {0, 1, 7, 4096, 300000, 262143, 262144, 262145, 3, 1000000, 5}) {
            // The letter follows from the size, 7 giving 'h' and 4096 giving 'o', so neighbouring
            // pieces differ and a swap shows up.
            std::string piece(size, static_cast<char>('a' + size % 26));
            // Odd sizes go through write and even ones through write_line, which mixes both calls
            // in one file. Size 0 is even and therefore adds a bare CR LF.
            if (size % 2) {
                file.write(piece);
                expected += piece;
            } else {
                file.write_line(piece);
                expected += piece + "\r\n";
            }
        }
        EXPECT_EQ(test::read_file(path), "old\r\n");
        file.commit(durability);
        EXPECT_EQ(test::read_file(path), expected);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(install.root()), {}),
                  2); // Feedlet/, big.csv
    }
}

TEST(AtomicTextFile, FailedReplacementRaisesDeviceErrorAndLeavesNoTemporaryFile) {
    test::TempInstall install;
    std::string path = install.path("target");
    for (Durability durability : {Durability::Sync, Durability::Deferred}) {
        AtomicTextFile file(path);
        file.write_line("new");
        // A non-empty directory in the target's place cannot be replaced by a file.
        std::filesystem::create_directories(path + "/inside");
        try {
            file.commit(durability);
            // ADD_FAILURE does not return, so the remaining checks and the other durability still
            // run.
            ADD_FAILURE() << "replaced a directory";
        } catch (const AppError& e) {
            EXPECT_EQ(e.number(), err::DeviceIo);
        }
        EXPECT_TRUE(std::filesystem::is_directory(path + "/inside"));
        // The file object is still alive here, so the failed commit itself must have removed the
        // temporary file; the destructor has not run yet.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(install.root()), {}),
                  2); // Feedlet/, target/
        std::filesystem::remove_all(path);
    }
}

// The old contents of files replaced in a run are let go of on the side: none of them stays open
// once the replacements end, more replacements than the side takes at once still work, and every
// replacement is in place when commit returns.
TEST(AtomicTextFile, ReplacedFilesAreLetGoOfAndKeepNoDescriptorOpen) {
    test::TempInstall install;
    // Listing the directory opens a descriptor too, but it is counted both before and after and
    // cancels out.
    auto open_descriptors = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {});
    };
    const auto before = open_descriptors();
    std::string path = install.path("data.csv");
    test::write_raw(path, "first\r\n");
    for (int round = 0; round < 300; ++round) {
        AtomicTextFile file(path);
        // The length grows by one each round, so the size check tells this round's file from the
        // last: 100002 bytes, then 100003.
        const std::string line(100000 + round, static_cast<char>('a' + round % 26));
        file.write_line(line);
        file.commit(Durability::Deferred);
        ASSERT_EQ(std::filesystem::file_size(path), line.size() + 2) << round;
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(install.root()), {}), 2); // Feedlet/, data.csv
    auto after = open_descriptors();
    // Closing may finish after commit has returned, so the test polls for up to 500 times 10 ms,
    // about five seconds, and stops as soon as the count is back.
    for (int wait = 0; wait < 500 && after > before; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        after = open_descriptors();
    }
    EXPECT_EQ(after, before);
}

TEST(SyncFileSystem, SyncsAnExistingDirectoryAndRefusesAMissingOne) {
    test::TempInstall install;
    EXPECT_NO_THROW(sync_file_system(install.root()));
    try {
        sync_file_system(install.path("missing"));
        FAIL() << "synced a missing directory";
    } catch (const AppError& e) {
        EXPECT_EQ(e.number(), err::FileNotFound);
    }
}

// The line-end rules one character at a time: CR becomes CR LF, an LF not after a CR becomes
// CR LF, and a last line without its end gets one.
std::string crlf_model(const std::string& text) {
    std::string out;
    bool after_cr = false;
    for (char c : text) {
        if (c == '\r') {
            out += "\r\n";
            after_cr = true;
        } else if (c == '\n') {
            if (!after_cr) out += "\r\n";
            // Clearing the flag lets a second LF count as a line of its own: "\r\r\n\n" gives
            // three line ends.
            after_cr = false;
        } else {
            out += c;
            after_cr = false;
        }
    }
    // Empty text stays empty and gains no line end.
    if (!out.empty() && out.back() != '\n') out += "\r\n";
    return out;
}

TEST(BodyCheck, EndsEveryLineWithCrLfHoweverThePiecesSplitTheText) {
    test::TempInstall install;
    std::string path = install.path("converted.csv");
    // The fixed seed makes the same texts on every run, so a failure can be repeated.
    std::mt19937 rng(5);
    const char alphabet[] = {'\r', '\n', 'a', 'b', ',', '\0'};
    std::vector<std::string> texts = {"", "\r", "\n", "\r\n", "\n\r", "a", "a\r\nb", "a\rb\nc\r\n", "\r\r\n\n"};
    for (int i = 0; i < 300; ++i) {
        std::string text;
        for (std::size_t n = rng() % 40; n > 0; --n) text += alphabet[rng() % sizeof alphabet];
        texts.push_back(text);
    }
    texts.push_back(std::string(600000, 'x') + "\n" + std::string(300000, 'y'));
    for (const std::string& text : texts) {
        // Pieces of one byte part every CR from its LF, so the check must remember a CR between
        // calls. The largest size, 1048576, exceeds the longest text of 900001 bytes and delivers
        // it whole.
        for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{1} << 20}) {
            AtomicTextFile file(path);
            BodyCheck check(BodyKind::Text);
            for (std::size_t at = 0; at < text.size(); at += piece)
                file.write(check.add(text.data() + at, std::min(piece, text.size() - at)));
            BodyCheck::Verdict verdict = check.finish(true);
            ASSERT_TRUE(verdict.accepted);
            // Only finish can know that the last line had no end, so without the tail that end
            // would be lost.
            file.write(verdict.tail);
            file.commit(Durability::Deferred);
            ASSERT_TRUE(test::read_file(path) == crlf_model(text)) << "piece " << piece << " text " << text;
        }
    }
}

TEST(BodyCheck, EmptyLinesAtTheEndAreDroppedAndBetweenRowsRefused) {
    test::TempInstall install;
    const std::string path = install.path("checked.csv");
    struct Case {
        std::string body;
        const char* stored; // nullptr: refused
        const char* reason;
    };
    // Empty lines are judged by what follows them: dropped at the end, refused before another row,
    // with the first empty line named. A line holding one blank is not empty; it is a row with too
    // few fields.
    const Case cases[] = {
        {"n1,A\r\nn2,B\r\n\r\n", "n1,A\r\nn2,B\r\n", ""},
        {"n1,A\nn2,B\n\n\n", "n1,A\r\nn2,B\r\n", ""},
        {"n1,A\rn2,B\r\r", "n1,A\r\nn2,B\r\n", ""},
        {"n1,A\r\n\r\nn2,B\r\n", nullptr, "line 2 is empty"},
        {"n1,A\r\n\r\n\r\nn2,B", nullptr, "line 2 is empty"},
        {"\r\nn1,A\r\n", nullptr, "line 1 is empty"},
        {"\r\n\r\n", nullptr, "the body is empty"},
        {"n1,A\r\n \r\n", nullptr, "line 2 holds 1 fields, not 2"},
    };
    for (const Case& c : cases) {
        for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{1} << 20}) {
            AtomicTextFile file(path);
            BodyCheck check(BodyKind::MasterFile);
            BodyCheck::Verdict verdict;
            // A refusal can arrive as an exception from add or as a verdict from finish. Both end
            // up in verdict.reason, and after an exception accepted keeps its initial value, which
            // the check below expects to be false.
            try {
                for (std::size_t at = 0; at < c.body.size(); at += piece)
                    file.write(check.add(c.body.data() + at, std::min(piece, c.body.size() - at)));
                verdict = check.finish(true);
            } catch (const BodyRefused& refused) {
                // A line that fails refuses the body as soon as it has come.
                verdict.reason = refused.what();
            }
            EXPECT_EQ(verdict.accepted, c.stored != nullptr) << c.body << " piece " << piece;
            if (!c.stored) {
                EXPECT_EQ(verdict.reason, c.reason) << c.body << " piece " << piece;
                // Leaving here destroys the file without a commit, so a refused body never
                // replaces the target.
                continue;
            }
            file.write(verdict.tail);
            file.commit(Durability::Deferred);
            EXPECT_EQ(test::read_file(path), c.stored) << c.body << " piece " << piece;
        }
    }
}

} // namespace
} // namespace corvane
