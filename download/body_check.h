// The checks a fetched body passes before it may replace a stored file, made while the body streams
// in: data files and update files need 68 fields on every line, master files two, and a body whose
// end the server did not frame must end with a line end. Lines and bodies are bounded, whatever the
// server sends.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace corvane {

enum class BodyKind {
    DataFile,   // a full composite statistics file: a 68-field heading, then rows of 68 fields
    UpdateFile, // an update file: a 15-character key, a separator, a row of 68 fields, per line
    MasterFile, // a master file: at least one line, two fields on every line
    Text        // anything (the system message file)
};

// The kind of file a stored name holds.
BodyKind body_kind_of(std::string_view local_name);

// The fields of one line as the field reader splits it: blanks before a field are skipped, a field
// in double quotes ends at its closing quote and may hold commas, anything after the closing quote
// up to the next comma belongs to the field. Nothing when a quote is left open.
std::optional<std::size_t> count_line_fields(std::string_view line);

// A body refused while it streams in (a line or the body too long, a line that is not what the file
// holds): nothing more of it is to be written, and its transfer is to be stopped. what() is the
// reason, as BodyCheck::Verdict gives it.
class BodyRefused : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Converts a body's line ends to CR LF and checks its lines while it streams, chunk by chunk. A byte
// order mark at its start is dropped. Empty lines at the end of a checked body are accepted and not
// stored; an empty line between rows makes the body unusable.
class BodyCheck {
  public:
    // The longest line a checked body may hold. A data file's row is 68 numbers, some 650 bytes in
    // the longest files; master file and update file lines are no longer than that and a key. A line
    // a hundred times as long is no line of such a file (an error, or a server sending junk), and
    // holding it would cost memory for nothing.
    static constexpr std::size_t kLongestLine = 64 * 1024;
    // The most bytes (decoded) a checked body may have. The largest files of the service are daily
    // data files that go back to 1950, some 7 MB, and update files of every issue, a few MB.
    static constexpr std::size_t kLargestBody = std::size_t{256} << 20;
    // The most bytes of a text body (the system message file, a few lines).
    static constexpr std::size_t kLargestText = std::size_t{1} << 20;

    explicit BodyCheck(BodyKind kind);
    // Converts the chunk into a buffer that stays valid until the next call and checks the lines it
    // completes. The returned text is what the stored file receives. Raises BodyRefused at the first
    // line that fails (a line that runs past kLongestLine fails before it ends) and when the body
    // runs past its bound; after that, every call raises it again.
    std::string_view add(const char* data, std::size_t size);
    // Ends the body. framed: whether the server framed its end. Returns the CR LF that completes a
    // last line without one (empty when none is needed), or the reason the body is refused.
    struct Verdict {
        bool accepted = false;
        std::string tail;   // to be written after the body when accepted
        std::string reason; // why it was refused
        bool cut = false;   // refused because the connection closed in the middle of a line
    };
    Verdict finish(bool framed);

  private:
    // Converts and checks bytes of the body proper (after the start that may hold a mark).
    void convert(const char* data, std::size_t size);
    void check_line(std::string_view line);
    // The length a line being received has reached: past the bound, the body is refused.
    void check_length(std::size_t length);
    [[noreturn]] void refuse(std::string reason);
    // Empty lines are held back: at the end of the body they are dropped, before a row they make
    // the body unusable.
    void empty_lines_before_row();
    BodyKind m_kind;
    std::string m_out;  // the converted chunk, reused
    std::string m_line; // the line being received
    bool m_after_cr = false;
    bool m_ended_with_line_end = false;
    bool m_any_byte = false;
    std::size_t m_lines = 0;
    std::size_t m_received = 0;     // the bytes handed in
    std::size_t m_mark_matched = 0; // the bytes of a byte order mark received at the start
    bool m_past_start = false;      // whether the start (a mark or not) is behind
    std::size_t m_held_empty = 0;   // empty lines not yet written
    std::size_t m_first_empty = 0;  // the number of the first of them
    std::string m_problem;          // the first line that failed, described
};

} // namespace corvane
