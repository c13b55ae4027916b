// Windows command lines built from argument vectors (checked here as text; the Windows test under
// wine splits them back with CommandLineToArgvW and runs real programs with them).
#include "platform/common/windows_command_line.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(WindowsCommandLine, QuotesArgumentsByTheBackslashAndQuoteRules) {
    struct Case {
        std::string argument, quoted;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"C:\\dir\\file.csv", "C:\\dir\\file.csv"}, // backslashes without a quote stay single
        {"", "\"\""},
        {"two words", "\"two words\""},
        {"tab\there", "\"tab\there\""},
        {"q\"uote", "\"q\\\"uote\""},
        {"trail\\", "trail\\"},               // no blank: not quoted, so no doubling
        {"trail dir\\", "\"trail dir\\\\\""}, // doubled before the closing quote
        {"a\\\\\"b", "\"a\\\\\\\\\\\"b\""},   // two backslashes and a quote: five and a quote
        {"\\\\server\\share\\M S", "\"\\\\server\\share\\M S\""},
        {"%PATH% ^&|<>", "\"%PATH% ^&|<>\""},
        {"\xc3\xbc\xe2\x82\xac", "\xc3\xbc\xe2\x82\xac"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(quote_windows_argument(c.argument), c.quoted) << c.argument;
}

TEST(WindowsCommandLine, QuotesTheProgramAlwaysAndRefusesWhatCannotArrive) {
    EXPECT_EQ(windows_command_line({"C:\\Program Files\\x.exe", "-f", "a b", ""}),
              std::optional<std::string>("\"C:\\Program Files\\x.exe\" -f \"a b\" \"\""));
    EXPECT_EQ(windows_command_line({}), std::nullopt);
    EXPECT_EQ(windows_command_line({""}), std::nullopt);
    EXPECT_EQ(windows_command_line({"pro\"gram.exe"}), std::nullopt);
    EXPECT_EQ(windows_command_line({"p.exe", std::string("a\0b", 3)}), std::nullopt);
}

} // namespace
} // namespace corvane
