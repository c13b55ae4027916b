// The generated data set: its files as the program reads them, and the market's invariants (trading
// days, price order, breadth counts that add up, span rows made from the daily rows).
#include "files/text_files.h"
#include "download/body_check.h"
#include "download/update_rows.h"
#include "tests/server/data_set_fixture.h"
#include "tools/corvanefiles-server/calendar.h"
#include "tools/corvanefiles-server/issue_table.h"

#include <gtest/gtest.h>

#include <set>

namespace corvane::demo {
namespace {

using test::crlf_lines;
using test::fields;
using test::hundredths;
using test::number;

// The generation and the expected issue table both use these values.
constexpr int kIssues = 24;
constexpr std::uint64_t kSeed = 5;
constexpr int kSince = 2023;
// Indexed by period number, in the same order as the letters D, W, M and Q that start the rows.
const char* const kPeriods[] = {"Daily", "Weekly", "Monthly", "Quarterly"};

// Generates one data set for the whole suite and shares it through static members, as generation
// is too much to repeat for every test. The tests only read the files, so their order doesn't
// matter.
class GeneratedDataSet : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        s_dir = new test::TempDir;
        GenerateOptions options;
        options.issues = kIssues;
        options.seed = kSeed;
        options.since_year = kSince;
        generate_data_set(s_dir->path(), options);
        // The table must be made with the same count and seed as the files, since the tests take
        // names, tiers and member counts from it to know what the files should hold.
        s_issues = new std::vector<IssueSpec>(make_issue_table(kIssues, kSeed));
    }
    static void TearDownTestSuite() {
        // Deleting the TempDir object also removes the generated files from disk.
        delete s_dir;
        delete s_issues;
    }
    static std::string folder(int set) { return s_dir->path() + "/" + kDataSets[set].folder + "/"; }
    static std::string full_file(int set, const IssueSpec& issue, int period) {
        return folder(set) + issue.web_symbol + kPeriods[period] + "-CompositeStats.csv";
    }
    // The rows of a full file (without its heading), each split into its fields.
    static std::vector<std::vector<std::string>> rows_of(const std::string& path) {
        std::vector<std::string> lines = crlf_lines(test::slurp(path));
        std::vector<std::vector<std::string>> rows;
        // Starts at 1 to pass over the heading. A missing or empty file has no lines and gives no
        // rows, so callers that need rows must check for them.
        for (std::size_t i = 1; i < lines.size(); ++i)
            rows.push_back(fields(lines[i]));
        return rows;
    }
    // Tiers nest: an issue belongs to the set with its tier's number and to every later one. Tier
    // 1, for example, is in sets 1 and 2 but not in set 0. Set 2 therefore serves the tests that
    // go through all issues.
    static bool in_set(const IssueSpec& issue, int set) { return static_cast<int>(issue.tier) <= set; }

    static test::TempDir* s_dir;
    static std::vector<IssueSpec>* s_issues;
};
test::TempDir* GeneratedDataSet::s_dir = nullptr;
std::vector<IssueSpec>* GeneratedDataSet::s_issues = nullptr;

TEST_F(GeneratedDataSet, EveryFullFileHasTheHeadingAndSixtyEightFieldsOnEveryRowEndedByCrLf) {
    int files = 0;
    for (int set = 0; set < 3; ++set)
        for (const IssueSpec& issue : *s_issues) {
            if (!in_set(issue, set)) continue;
            // Quarterly is the last period, so stopping at 3 leaves out just that file for issues
            // without quarterly data.
            for (int period = 0; period < (issue.quarterly ? 4 : 3); ++period) {
                const std::string path = full_file(set, issue, period);
                bool well_ended = false;
                std::vector<std::string> lines = crlf_lines(test::slurp(path), &well_ended);
                ASSERT_TRUE(well_ended) << path;
                // At least the heading and one row. This must hold before lines[0] is read below.
                ASSERT_GE(lines.size(), 2u) << path;
                EXPECT_TRUE(is_data_file_heading(lines[0])) << path;
                for (std::size_t i = 1; i < lines.size(); ++i) {
                    ASSERT_EQ(fields(lines[i]).size(), 68u) << path << " line " << i + 1;
                    ASSERT_EQ(lines[i].substr(0, 2), std::string(1, "DWMQ"[period]) + ",") << path;
                }
                ++files;
            }
        }
    // Guards against passing with hardly anything checked: more than 96 files must have been read,
    // as many as eight issues with four periods in three sets.
    EXPECT_GT(files, 3 * 4 * 8);
}

TEST_F(GeneratedDataSet, DailyRowsAreTradingDaysWithOrderedPricesAndBreadthThatAddsUp) {
    const DayNumber first = trading_day_on_or_after(day_number(kSince, 1, 1));
    // The generation left `until_date` at its default, so the expected last day comes from a
    // default GenerateOptions too.
    const DayNumber last = trading_day_on_or_before(day_of_date_number(GenerateOptions{}.until_date));
    for (const IssueSpec& issue : *s_issues) {
        SCOPED_TRACE(issue.symbol);
        const auto rows = rows_of(full_file(2, issue, 0));
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(number(rows.front()[1]), date_number(first));
        EXPECT_EQ(number(rows.back()[1]), date_number(last));
        // The day before the first one, so that the first row passes the same order and gap checks
        // as the others.
        DayNumber previous = first - 1;
        for (const auto& r : rows) {
            const DayNumber day = day_of_date_number(static_cast<int>(number(r[1])));
            ASSERT_GT(day, previous) << r[1];
            ASSERT_TRUE(is_trading_day(day)) << r[1];
            // The rows may leave out no trading day: each must be the direct successor of the row
            // before it.
            ASSERT_EQ(next_trading_day(previous), day) << "a trading day is missing before " << r[1];
            previous = day;
            ASSERT_EQ(r[2], date_text(day));
            for (int p : {3, 49}) { // the prices, then the equal-weight prices
                const long long open = hundredths(r[p]), high = hundredths(r[p + 1]),
                                low = hundredths(r[p + 2]), close = hundredths(r[p + 3]);
                // Together the three checks also give low <= high, and no price can be zero or
                // negative.
                ASSERT_GT(low, 0) << r[1];
                ASSERT_LE(low, std::min(open, close)) << r[1];
                ASSERT_GE(high, std::max(open, close)) << r[1];
            }
            ASSERT_LE(hundredths(r[9]), hundredths(r[8]));
            ASSERT_LE(hundredths(r[8]), hundredths(r[7]));
            const long long traded = number(r[21]);
            // These three counts split the traded members completely, with nobody left over. The
            // number traded may be smaller than the membership.
            ASSERT_EQ(number(r[15]) + number(r[16]) + number(r[22]), traded) << r[1];
            ASSERT_LE(traded, issue.members);
            // Five groups of three counts lie in fields 28 to 42, and their percentages in fields
            // 23 to 27. Each group adds up to all members, not just those that traded.
            for (int a = 0; a < 5; ++a) {
                const long long above = number(r[28 + 3 * a]);
                ASSERT_EQ(above + number(r[29 + 3 * a]) + number(r[30 + 3 * a]), issue.members) << r[1];
                // Whole-number rounding to the nearest hundredth of a percent, halves upwards.
                // With 20 of 30 members above, (400000 + 30) / 60 gives 6667, that is 66.67, where
                // plain division would give 66.66.
                ASSERT_EQ(hundredths(r[23 + a]), (10000 * above * 2 + issue.members) / (2 * issue.members))
                    << r[1];
            }
            // From here on the counts are only bounded: parts may leave a remainder but can't
            // exceed their whole.
            ASSERT_LE(number(r[17]) + number(r[18]), number(r[14]));
            ASSERT_LE(number(r[10]) + number(r[12]), issue.members);
            ASSERT_LE(number(r[11]), number(r[10]));
            ASSERT_LE(number(r[45]), number(r[19]));
            ASSERT_LE(number(r[46]), number(r[20]));
            ASSERT_LE(number(r[19]) + number(r[20]), traded);
        }
    }
}

TEST_F(GeneratedDataSet, WeekMonthAndQuarterRowsAreMadeFromTheirDailyRows) {
    // In the order of kPeriods from index 1. Quarter is last so that issues without quarterly data
    // can stop after two.
    const Span spans[] = {Span::Week, Span::Month, Span::Quarter};
    for (const IssueSpec& issue : *s_issues) {
        const auto daily = rows_of(full_file(2, issue, 0));
        for (int s = 0; s < (issue.quarterly ? 3 : 2); ++s) {
            SCOPED_TRACE(issue.symbol + " " + kPeriods[s + 1]);
            const auto rows = rows_of(full_file(2, issue, s + 1));
            // `begin` is the first daily row of the running span and `next_row` the span row
            // expected next. The first span may be a partial one, as it starts with the first day
            // of the data.
            std::size_t next_row = 0, begin = 0;
            for (std::size_t i = 0; i < daily.size(); ++i) {
                const DayNumber day = day_of_date_number(static_cast<int>(number(daily[i][1])));
                // Days inside a span only wait here; the day that closes it has the rows from
                // `begin` to `i` added up.
                if (!closes_span(spans[s], day)) continue;
                ASSERT_LT(next_row, rows.size()) << "no row for the span ending " << daily[i][1];
                const auto& r = rows[next_row++];
                ASSERT_EQ(r[1], daily[i][1]);
                // The low starts from a real price because zero would win every comparison. The
                // high can start at zero as prices are positive.
                long long high = 0, low = hundredths(daily[begin][5]), volume = 0, up_volume = 0;
                for (std::size_t d = begin; d <= i; ++d) {
                    high = std::max(high, hundredths(daily[d][4]));
                    low = std::min(low, hundredths(daily[d][5]));
                    volume += number(daily[d][14]);
                    up_volume += number(daily[d][17]);
                }
                // The open comes from the span's first day and the close from its last, while the
                // high, low and volumes cover all its days.
                EXPECT_EQ(r[3], daily[begin][3]) << r[1];
                EXPECT_EQ(hundredths(r[4]), high) << r[1];
                EXPECT_EQ(hundredths(r[5]), low) << r[1];
                EXPECT_EQ(r[6], daily[i][6]) << r[1];
                EXPECT_EQ(number(r[14]), volume) << r[1];
                EXPECT_EQ(number(r[17]), up_volume) << r[1];
                EXPECT_EQ(number(r[15]) + number(r[16]) + number(r[22]), number(r[21])) << r[1];
                // These fields are not summed: they show the state on the span's last day and must
                // equal that day's row as text.
                for (int c = 28; c <= 42; ++c)
                    EXPECT_EQ(r[c], daily[i][c]) << r[1] << " column " << c + 1;
                begin = i + 1;
            }
            // The span still running at the end has no row yet.
            EXPECT_EQ(next_row, rows.size());
        }
    }
}

TEST_F(GeneratedDataSet, IndexesWithoutQuarterlyDataHaveNoQuarterlyFileAndNoQuarterlyUpdateRows) {
    const std::string update = test::slurp(folder(0) + "Update-Quarterly.csv");
    for (const char* symbol : {"$XAX", "$NYA", "$COMPQ"}) {
        auto issue = std::find_if(s_issues->begin(), s_issues->end(),
                                  [&](const IssueSpec& i) { return i.symbol == symbol; });
        ASSERT_NE(issue, s_issues->end());
        for (int set = 0; set < 3; ++set) {
            EXPECT_FALSE(file_exists(full_file(set, *issue, 3))) << symbol;
            // The monthly file must exist, which shows that the path is built correctly and that
            // only the quarterly file is absent.
            EXPECT_TRUE(file_exists(full_file(set, *issue, 2))) << symbol;
        }
        // The space ends the key, so a longer symbol that begins with the same characters is not
        // taken for this one.
        EXPECT_EQ(update.find(issue->web_symbol + " "), std::string::npos) << symbol;
    }
}

TEST_F(GeneratedDataSet, UpdateFilesHoldEveryIssuesLastFiveRowsAsTheProgramFindsThem) {
    for (int set = 0; set < 3; ++set)
        for (int period = 0; period < 4; ++period) {
            const std::string update_file = folder(set) + "Update-" + kPeriods[period] + ".csv";
            bool well_ended = false;
            std::vector<std::string> lines = crlf_lines(test::slurp(update_file), &well_ended);
            EXPECT_TRUE(well_ended) << update_file;
            for (const std::string& line : lines) {
                ASSERT_GT(line.size(), 17u);
                // A line is the web symbol padded to 15 characters, a space at index 15 and the
                // row from index 16. "DJ30" is thus followed by 12 spaces.
                EXPECT_EQ(line[15], ' ');
                EXPECT_EQ(fields(line.substr(16)).size(), 68u);
            }
            std::size_t expected_lines = 0;
            for (const IssueSpec& issue : *s_issues) {
                if (!in_set(issue, set) || (period == 3 && !issue.quarterly)) continue;
                SCOPED_TRACE(update_file + " " + issue.symbol);
                std::vector<std::string> full = crlf_lines(test::slurp(full_file(set, issue, period)));
                IssueUpdateRows found = collect_update_rows(update_file, issue.web_symbol);
                // The heading is not a row, hence the - 1. A full file with only three rows has
                // three in the update file.
                const std::size_t rows = std::min<std::size_t>(5, full.size() - 1);
                ASSERT_EQ(found.rows.size(), rows);
                for (std::size_t i = 0; i < rows; ++i)
                    EXPECT_EQ(found.rows[i].row, full[full.size() - rows + i]);
                expected_lines += rows;
            }
            // The total shows up rows that no lookup asked for, such as those of an issue outside
            // this set.
            EXPECT_EQ(lines.size(), expected_lines) << update_file;
        }
}

TEST_F(GeneratedDataSet, MasterFilesNestAndEveryLineReadsAsOneNameAndOneSymbol) {
    std::vector<std::set<std::string>> symbols(3);
    std::set<std::string> names;
    for (int set = 0; set < 3; ++set) {
        const std::string path = folder(set) + kDataSets[set].master_file;
        // Two fields on every line, as the program's check of a fetched master file counts them.
        for (const std::string& line : crlf_lines(test::slurp(path)))
            EXPECT_EQ(count_line_fields(line), std::optional<std::size_t>(2)) << line;
        FieldReader reader(path);
        while (!reader.at_end()) {
            // The name is read before the symbol, and the reader runs on from line to line. One
            // line with a field too many would shift all later pairs, so the field count is
            // checked first.
            const std::string name = reader.read_field(), symbol = reader.read_field();
            EXPECT_TRUE(symbols[set].insert(symbol).second) << symbol << " twice in " << path;
            if (set == 2) names.insert(name);
        }
        if (set > 0) {
            for (const std::string& symbol : symbols[set - 1])
                EXPECT_TRUE(symbols[set].count(symbol)) << symbol;
        }
        // Checks both directions: an issue of the set must be listed, and one of a higher tier
        // must not be.
        for (const IssueSpec& issue : *s_issues)
            EXPECT_EQ(symbols[set].count(issue.symbol) == 1, in_set(issue, set))
                << issue.symbol << " in " << path;
    }
    EXPECT_EQ(symbols[2].size(), static_cast<std::size_t>(kIssues));
    // Strictly growing sizes mean that every tier has issues of its own, so the nesting check
    // above compares sets that differ.
    EXPECT_LT(symbols[0].size(), symbols[1].size());
    EXPECT_LT(symbols[1].size(), symbols[2].size());
    for (const char* index :
         {"$INDU", "$SPX", "$COMPQ", "$NDX", "$NYA", "$XAX", "$TYX", "$DUX", "$SOX", "$TRAN"})
        EXPECT_TRUE(symbols[0].count(index)) << index;
    EXPECT_TRUE(symbols[0].count("SPY"));
    // A name in double quotes is read without them; quotes inside a name stay.
    EXPECT_TRUE(names.count("Russell 2000 Index (RUT)"));
    EXPECT_TRUE(names.count("Corvane \"Quality Dividend\" ETF (CQDV)"));
    // The commas belong to the name and must not split it into more fields.
    EXPECT_TRUE(names.count("Harbor Growth, Value and Income Fund (HGVI)"));
}

TEST(Generator, TheSameSeedGivesTheSameFilesAndAnotherSeedOthers) {
    test::TempDir a, b, c;
    GenerateOptions options;
    options.issues = 18;
    options.since_year = 2026;
    generate_data_set(a.path(), options);
    generate_data_set(b.path(), options);
    options.seed = 2;
    generate_data_set(c.path(), options);
    const auto first = test::data_set_files(a.path()), second = test::data_set_files(b.path()),
               other = test::data_set_files(c.path());
    // Per data set: four full files per issue (three for the indexes without quarterly data), four
    // update files, the master file and the system message file.
    std::size_t expected = 0;
    for (int set = 0; set < 3; ++set) {
        expected += 6;
        // An issue counts once for every set that holds it: one of tier 1 with quarterly data adds
        // four files in each of two sets, eight in all.
        for (const IssueSpec& issue : make_issue_table(18, 1))
            if (static_cast<int>(issue.tier) <= set) expected += issue.quarterly ? 4 : 3;
    }
    EXPECT_EQ(first.size(), expected);
    // Compares both the file names and their contents, byte for byte.
    EXPECT_TRUE(first == second);
    ASSERT_TRUE(other.count("corvanefiles/data/DJ30Daily-CompositeStats.csv"));
    EXPECT_NE(first.at("corvanefiles/data/DJ30Daily-CompositeStats.csv"),
              other.at("corvanefiles/data/DJ30Daily-CompositeStats.csv"));
}

TEST(Generator, IssueTablesKeepEveryUpdateKeyApart) {
    for (std::uint64_t seed : {1ULL, 2ULL, 99ULL, 123456789ULL}) {
        const std::vector<IssueSpec> issues = make_issue_table(600, seed);
        ASSERT_EQ(issues.size(), 600u);
        std::set<std::string> symbols, web_symbols;
        for (const IssueSpec& issue : issues) {
            EXPECT_TRUE(symbols.insert(issue.symbol).second) << issue.symbol;
            EXPECT_TRUE(web_symbols.insert(issue.web_symbol).second) << issue.web_symbol;
            EXPECT_TRUE(is_acceptable_name_part(issue.symbol)) << issue.symbol;
            // The key column of an update file is 15 characters wide, so a longer symbol would not
            // fit.
            EXPECT_LE(issue.web_symbol.size(), 15u);
            EXPECT_EQ(count_line_fields(issue.master_name), std::optional<std::size_t>(1)) << issue.master_name;
        }
        // Every pair is tried in both orders, because one symbol may be mistaken for another
        // without the reverse being true. Comparing addresses leaves out only the issue itself.
        for (const IssueSpec& issue : issues)
            for (const IssueSpec& other : issues)
                if (&issue != &other) {
                    EXPECT_FALSE(is_issue_key(other.web_symbol, issue.web_symbol))
                        << other.web_symbol << " would be taken for " << issue.web_symbol;
                }
    }
}

} // namespace
} // namespace corvane::demo
