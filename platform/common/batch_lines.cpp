// Reading the lines of a converter batch file.
#include "platform/common/batch_lines.h"

#include <cctype>

namespace corvane {

namespace {

bool same_letters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // The casts matter: tolower is undefined for negative values, which a plain char above 0x7f
    // can give.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The program name without a ".exe" suffix, compared without regard to letter case.
bool names_program(std::string_view word, std::string_view program) {
    // A word that is just ".exe" keeps its suffix, since only longer words are cut.
    if (word.size() > 4 && same_letters(word.substr(word.size() - 4), ".exe")) word.remove_suffix(4);
    return same_letters(word, program);
}

} // namespace

std::optional<std::vector<std::string>> split_batch_words(std::string_view line) {
    std::vector<std::string> words;
    std::string word;
    bool in_word = false, quoted = false;
    for (char c : line) {
        if (c == '\0') return std::nullopt;
        if (c == '"') {
            quoted = !quoted;
            // A quote starts a word by itself, so "" yields an empty word, and a"b c"d yields the
            // single word ab cd.
            in_word = true;
        } else if (!quoted && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
            if (in_word) words.push_back(std::move(word));
            // A moved-from string has unspecified contents, so it is cleared before the next word
            // is built.
            word.clear();
            in_word = false;
        } else {
            word += c;
            in_word = true;
        }
    }
    if (quoted) return std::nullopt;
    // The last word has no blank after it to push it.
    if (in_word) words.push_back(std::move(word));
    return words;
}

std::optional<BatchCommand> parse_batch_line(std::string_view line) {
    auto words = split_batch_words(line);
    if (!words) return std::nullopt;
    const std::vector<std::string>& w = *words;
    // The count is tested first, so that w[0] to w[6] exist. Only the program name ignores letter
    // case; the switches must match exactly. The six words after the program name become the
    // arguments, with their quotes already removed.
    if (w.size() == 7 && names_program(w[0], "PxFiles") && w[1] == "-f" && !w[2].empty() && w[3] == "-r" &&
        w[4] == "fileReplace" && w[5] == "-o" && !w[6].empty())
        return BatchCommand{"PxFiles", {w.begin() + 1, w.end()}};
    if (w.size() == 2 && same_letters(w[0], "Call") && names_program(w[1], "Complete"))
        return BatchCommand{"Complete", {}};
    return std::nullopt;
}

} // namespace corvane
