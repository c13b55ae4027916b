// The checks a fetched body passes before it may replace a stored file, made while the body streams
// in: data files and update files need 68 fields on every line, master files two, and a body whose
// end the server did not frame must end with a line end.
#pragma once

#include <cstddef>
#include <optional>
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

// Converts a body's line ends to CR LF and checks its lines while it streams, chunk by chunk. Empty
// lines at the end of a checked body are accepted and not stored; an empty line between rows makes
// the body unusable.
class BodyCheck {
  public:
    explicit BodyCheck(BodyKind kind);
    // Converts the chunk into a buffer that stays valid until the next call and checks the lines it
    // completes. The returned text is what the stored file receives.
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
    void check_line(std::string_view line);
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
    std::size_t m_held_empty = 0;  // empty lines not yet written
    std::size_t m_first_empty = 0; // the number of the first of them
    std::string m_problem; // the first line that failed, described
};

} // namespace corvane
