// The field and line reader on odd inputs: a table of fixed cases, and random inputs compared with a
// plain character-by-character model of the reader's rules.
#include "files/text_files.h"
#include "tests/support/fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>

namespace corvane {
namespace {

// The reader's rules, one character at a time through a stream: the behaviour every faster form of
// the reader has to keep.
class ModelReader {
  public:
    explicit ModelReader(const std::string& content) : m_in(content) {}
    // Blanks are not skipped here. With only blanks left this is still false, although the next
    // read_field raises the error.
    bool at_end() { return m_in.peek() == eof; }
    // Takes one field together with the comma or line end behind it, so the next read starts at
    // the next field or line. After "x," nothing is left: the input is at its end and no empty
    // last field follows.
    std::string read_field() {
        while (m_in.peek() == ' ' || m_in.peek() == '\t')
            m_in.get();
        // Checked after the blanks are skipped, so "a,  " gives one field and then the error,
        // while blanks before a line end give an empty field.
        if (m_in.peek() == eof) throw AppError(err::InputPastEnd, "past end");
        std::string field;
        if (m_in.peek() == '"') {
            m_in.get();
            // Inside quotes commas and line ends are ordinary characters, and a missing closing
            // quote takes the rest of the input. There is no doubled quote: in "a""b" the field
            // ends at the second quote, and the rest up to the separator is dropped.
            for (int c = m_in.get(); c != eof && c != '"'; c = m_in.get())
                field += static_cast<char>(c);
            while (!separator(m_in.peek()))
                m_in.get();
        } else {
            // The end of the input counts as a separator, which is what stops this loop and the
            // one above.
            while (!separator(m_in.peek()))
                field += static_cast<char>(m_in.get());
            // Only unquoted fields lose their trailing blanks; quoted ones keep them.
            while (!field.empty() && (field.back() == ' ' || field.back() == '\t'))
                field.pop_back();
        }
        if (m_in.peek() == ',')
            m_in.get();
        else
            line_end();
        return field;
    }
    std::string read_line() {
        if (m_in.peek() == eof) throw AppError(err::InputPastEnd, "past end");
        std::string line;
        // Commas, quotes and blanks have no meaning here and stay in the line.
        while (m_in.peek() != eof && m_in.peek() != '\r' && m_in.peek() != '\n')
            line += static_cast<char>(m_in.get());
        line_end();
        return line;
    }

  private:
    static constexpr int eof = std::char_traits<char>::eof();
    static bool separator(int c) { return c == eof || c == ',' || c == '\r' || c == '\n'; }
    // Takes exactly one line end, which may be CR LF, CR or LF, and does nothing at the end of the
    // input. In "a\r\r\nb" the first CR stands alone and CR LF is the second end, so there is an
    // empty line between a and b.
    void line_end() {
        if (m_in.peek() == '\r') {
            m_in.get();
            if (m_in.peek() == '\n') m_in.get();
        } else if (m_in.peek() == '\n') {
            m_in.get();
        }
    }
    std::istringstream m_in;
};

// Runs the operations ('F' read_field, 'L' read_line, 'E' at_end) and notes each result; a read
// past the end is noted as "!62" and ends the script.
template <class Reader> std::vector<std::string> run_script(Reader& reader, const std::string& script) {
    std::vector<std::string> results;
    for (char op : script) {
        // A template, so the real reader and the model go through the very same steps and their
        // results can be compared directly.
        try {
            if (op == 'F') results.push_back("F:" + reader.read_field());
            if (op == 'L') results.push_back("L:" + reader.read_line());
            if (op == 'E') results.push_back(reader.at_end() ? "E:1" : "E:0");
        } catch (const AppError& e) {
            results.push_back("!" + std::to_string(e.number()));
            break;
        }
    }
    return results;
}

using Results = std::vector<std::string>;

TEST(FieldReaderRules, OddInputsReadAsTheTableSays) {
    using namespace std::string_literals;
    struct Case {
        std::string name;
        std::string content;
        std::string script;
        Results expected;
    };
    // The results name the operation and the value, so an empty field "F:" differs from an empty
    // line "L:". A script may be longer than its results, because the error ends it: "EFLE" on an
    // empty file stops after the F.
    const std::vector<Case> cases = {
        {"empty file", "", "EFLE", {"E:1", "!62"}},
        {"empty file, line", "", "L", {"!62"}},
        {"no final line end", "a,b", "FFE", {"F:a", "F:b", "E:1"}},
        {"CR LF ends", "a\r\nb\r\n", "FEFE", {"F:a", "E:0", "F:b", "E:1"}},
        {"CR only ends", "a\rb\r", "LLE", {"L:a", "L:b", "E:1"}},
        {"LF only ends", "a\nb\n", "LFE", {"L:a", "F:b", "E:1"}},
        {"LF CR is two ends", "a\n\rb", "LLL", {"L:a", "L:", "L:b"}},
        {"CR CR LF", "a\r\r\nb", "LLL", {"L:a", "L:", "L:b"}},
        {"empty lines", "\r\n\r\n", "LLE", {"L:", "L:", "E:1"}},
        {"empty fields", ",,\r\n", "FFFE", {"F:", "F:", "F:", "E:1"}},
        {"trailing comma at end", "x,", "FEF", {"F:x", "E:1", "!62"}},
        {"blanks and tabs around", " \t a b \t , c\t\r\n", "FFE", {"F:a b", "F:c", "E:1"}},
        {"blanks only line", "   \r\nx", "FFF", {"F:", "F:x", "!62"}},
        {"blanks before end", "a,  ", "FF", {"F:a", "!62"}},
        {"quoted with comma", "\"a, b\",c", "FF", {"F:a, b", "F:c"}},
        {"quoted keeps blanks", "\" a \" ,x", "FF", {"F: a ", "F:x"}},
        {"text after closing quote", "\"ab\"cd ,e\r\n", "FFE", {"F:ab", "F:e", "E:1"}},
        {"quote inside a field", "a\"b,c", "FF", {"F:a\"b", "F:c"}},
        {"unclosed quote", "\"abc,d\r\ne", "FE", {"F:abc,d\r\ne", "E:1"}},
        {"quoted over line end", "\"a\r\nb\",c", "FF", {"F:a\r\nb", "F:c"}},
        {"doubled quotes", "\"a\"\"b\",c", "FF", {"F:a", "F:c"}},
        {"empty quoted", "\"\",x", "FF", {"F:", "F:x"}},
        {"quoted then line end", "\"q\"\r\nn", "FF", {"F:q", "F:n"}},
        {"NUL bytes", "a\0b,\0\r\n\0"s, "FFL", {"F:a\0b"s, "F:\0"s, "L:\0"s}},
        {"high bytes", "\xff\xfe,\x80", "FF", {"F:\xff\xfe", "F:\x80"}},
        {"line keeps blanks and commas", " a, b ,\"c\" \r\nz", "LL", {"L: a, b ,\"c\" ", "L:z"}},
        {"line then fields", "h1,h2\r\n1,2\r\n", "LFFE", {"L:h1,h2", "F:1", "F:2", "E:1"}},
        {"field then line", "a,b c,d\r\ne", "FLL", {"F:a", "L:b c,d", "L:e"}},
        {"at end after blanks", "a\r\n  ", "FEF", {"F:a", "E:0", "!62"}},
        {"read past end", "a", "FF", {"F:a", "!62"}},
        {"line past end", "a\r\n", "LL", {"L:a", "!62"}},
    };
    test::TempInstall install;
    for (const Case& c : cases) {
        std::string path = install.path("case.csv");
        test::write_raw(path, c.content);
        // Blocks of one and two bytes put every field and line end across a block's edge.
        for (std::size_t block : {std::size_t{1}, std::size_t{2}, std::size_t{3}, FieldReader::kBlockSize}) {
            FieldReader reader(path, block);
            EXPECT_EQ(run_script(reader, c.script), c.expected) << c.name << " block " << block;
        }
        // The model has to satisfy the same table, since the random tests below take its results
        // as the expected ones.
        ModelReader model(c.content);
        EXPECT_EQ(run_script(model, c.script), c.expected) << c.name << " (model)";
    }
}

// Random content from the characters that matter to the rules, read with random operations.
std::string random_content(std::mt19937& rng, std::size_t length) {
    // Single characters and not a string, so the NUL is a member like the others and no terminator
    // is added. 0xff is there because, read as a signed char, it could be mistaken for the end of
    // the input.
    static const char alphabet[] = {',', '"', ' ', '\t', '\r', '\n', '\0', 'a', 'b', '7', '.', '\xff'};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 1);
    std::string content;
    for (std::size_t i = 0; i < length; ++i)
        content += alphabet[pick(rng)];
    return content;
}

std::string random_script(std::mt19937& rng, std::size_t length) {
    // Repeats make fields three times as likely as a line or an end check.
    static const char ops[] = {'F', 'F', 'F', 'L', 'E'};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof ops - 1);
    std::string script;
    for (std::size_t i = 0; i < length; ++i)
        script += ops[pick(rng)];
    return script;
}

TEST(FieldReaderRules, RandomInputsReadAsTheCharacterModel) {
    test::TempInstall install;
    // The fixed seed repeats the same inputs on each run, so a failing round can be found again by
    // its number.
    std::mt19937 rng(20261218);
    std::string path = install.path("random.csv");
    for (int round = 0; round < 400; ++round) {
        // Lengths run from 1 to 97 and come round again, which places the end of the input
        // differently against blocks of 2, 5 and 16 bytes.
        std::string content = random_content(rng, 1 + round % 97);
        std::string script = random_script(rng, 60);
        test::write_raw(path, content);
        ModelReader model(content);
        const Results expected = run_script(model, script);
        for (std::size_t block :
             {std::size_t{1}, std::size_t{2}, std::size_t{5}, std::size_t{16}, FieldReader::kBlockSize}) {
            FieldReader reader(path, block);
            ASSERT_EQ(run_script(reader, script), expected) << "round " << round << " block " << block;
        }
    }
}

// next_line gives the lines that read_line gives, and false where read_line raises error 62.
TEST(FieldReaderRules, NextLineGivesTheLinesOfReadLine) {
    test::TempInstall install;
    std::mt19937 rng(99);
    std::string path = install.path("lines.csv");
    for (int round = 0; round < 300; ++round) {
        // Lengths run from 0 to 60, so the empty file, which must give no line at all, is among
        // them.
        std::string content = random_content(rng, static_cast<std::size_t>(round % 61));
        test::write_raw(path, content);
        ModelReader model(content);
        Results expected;
        while (!model.at_end())
            expected.push_back(model.read_line());
        for (std::size_t block :
             {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, FieldReader::kBlockSize}) {
            FieldReader reader(path, block);
            Results lines;
            std::string_view line;
            while (reader.next_line(line))
                lines.emplace_back(line);
            ASSERT_EQ(lines, expected) << "round " << round << " block " << block;
            EXPECT_TRUE(reader.at_end());
        }
    }
}

// A file far larger than any read block, with fields and lines of every length around the blocks'
// edges, read to its end both ways.
TEST(FieldReaderRules, LargeFileReadsAsTheCharacterModel) {
    test::TempInstall install;
    std::mt19937 rng(7);
    std::string content;
    // Runs of up to 3000 characters, with up to 30 blanks between them, move the separators to
    // ever new places in the blocks. The random parts may leave a quote open, so some fields also
    // stretch over several of these runs.
    std::uniform_int_distribution<int> length(0, 3000);
    while (content.size() < 3'000'000) {
        content += random_content(rng, 40);
        content += std::string(static_cast<std::size_t>(length(rng)), 'x');
        content += std::string(static_cast<std::size_t>(length(rng) / 100), ' ');
        content += "\"" + std::string(static_cast<std::size_t>(length(rng)), 'q') + "\"";
    }
    std::string path = install.path("large.csv");
    test::write_raw(path, content);
    // Each script is repeated until the file ends: "FFL" reads two fields, then a line, then two
    // fields again. Fields and lines thus take turns from changing positions.
    for (const char* script : {"F", "L", "FFL", "LFE"}) {
        FieldReader reader(path);
        ModelReader model(content);
        std::size_t steps = 0;
        while (!model.at_end()) {
            // The two must agree on the end before every step, and the check after the loop covers
            // the last one.
            ASSERT_FALSE(reader.at_end()) << script << " step " << steps;
            // One operation at a time, so the first difference is reported at its own step and not
            // lost in a long list of results.
            std::string op(1, script[steps++ % std::strlen(script)]);
            ASSERT_EQ(run_script(reader, op), run_script(model, op)) << script << " step " << steps;
        }
        EXPECT_TRUE(reader.at_end()) << script;
    }
}

TEST(FieldReaderRules, ClosedReaderIsAtItsEnd) {
    test::TempInstall install;
    std::string path = install.path("closed.csv");
    test::write_raw(path, "a,b\r\n");
    FieldReader reader(path);
    EXPECT_EQ(reader.read_field(), "a");
    // The field b is still unread here. Closing has to drop it, and a later read must raise the
    // ordinary error for reading past the end.
    reader.close();
    EXPECT_TRUE(reader.at_end());
    EXPECT_EQ(run_script(reader, "F"), Results{"!62"});
}

TEST(FieldReaderRules, DirectoryIsRefusedAsAFile) {
    test::TempInstall install;
    try {
        // On POSIX systems a directory can be opened for reading and fails only when it is read,
        // so the constructor has to notice it by itself.
        FieldReader reader(install.root());
        FAIL() << "opened a directory";
    } catch (const AppError& e) {
        EXPECT_EQ(e.number(), err::PathFileAccess);
    }
}

} // namespace
} // namespace corvane
