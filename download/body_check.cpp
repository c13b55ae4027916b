// Checks of fetched bodies: field counts per line, framing, line-end conversion.
#include "download/body_check.h"

#include "base/number_text.h"

#include <cstdint>
#include <cstring>

namespace corvane {

namespace {
constexpr std::size_t kDataFileFields = 68;
constexpr std::size_t kUpdateKeyWidth = 15;
constexpr std::size_t kUpdateRowStart = 16;

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

} // namespace

BodyKind body_kind_of(std::string_view local_name) {
    std::size_t slash = local_name.find_last_of("/\\");
    std::string_view name = slash == std::string_view::npos ? local_name : local_name.substr(slash + 1);
    if (ends_with(name, "-CompositeStats.csv")) return BodyKind::DataFile;
    if (name.rfind("Update-", 0) == 0 && ends_with(name, ".csv")) return BodyKind::UpdateFile;
    if (name.rfind("Masterfile", 0) == 0 && ends_with(name, ".csv")) return BodyKind::MasterFile;
    return BodyKind::Text;
}

namespace {

// Sixteen bytes compared at once (SSE2 or NEON from the compiler's vector types).
using Bytes16 = unsigned char __attribute__((vector_size(16)));
constexpr std::size_t kBlock = sizeof(Bytes16);

// The fields of a line that holds a double quote, field by field.
std::optional<std::size_t> count_quoted_line_fields(std::string_view line) {
    std::size_t fields = 1;
    std::size_t i = 0;
    const std::size_t n = line.size();
    for (;;) {
        while (i < n && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        if (i < n && line[i] == '"') {
            std::size_t close = line.find('"', i + 1);
            if (close == std::string_view::npos) return std::nullopt;
            i = close + 1;
        }
        std::size_t comma = line.find(',', i);
        if (comma == std::string_view::npos) return fields;
        ++fields;
        i = comma + 1;
    }
}

} // namespace

std::optional<std::size_t> count_line_fields(std::string_view line) {
    // One scan, sixteen bytes at a time: commas are counted and double quotes noticed. Without a
    // quote the fields are the commas plus one; a line with quotes is read field by field.
    std::size_t commas = 0;
    Bytes16 quotes{};
    const char* p = line.data();
    const char* const end = p + line.size();
    const Bytes16 comma = Bytes16{} + static_cast<unsigned char>(',');
    const Bytes16 quote = Bytes16{} + static_cast<unsigned char>('"');
    while (static_cast<std::size_t>(end - p) >= kBlock) {
        // A lane's count stays below 256 for up to 255 blocks; each match subtracts 0xFF, adding one.
        Bytes16 counts{};
        for (int block = 0; block < 255 && static_cast<std::size_t>(end - p) >= kBlock; ++block, p += kBlock) {
            Bytes16 chunk;
            std::memcpy(&chunk, p, kBlock);
            counts -= reinterpret_cast<Bytes16>(chunk == comma);
            quotes |= reinterpret_cast<Bytes16>(chunk == quote);
        }
        for (std::size_t lane = 0; lane < kBlock; ++lane)
            commas += counts[lane];
    }
    bool quoted = false;
    for (std::size_t lane = 0; lane < kBlock; ++lane)
        quoted |= quotes[lane] != 0;
    for (; p != end; ++p) {
        commas += *p == ',';
        quoted |= *p == '"';
    }
    if (quoted) return count_quoted_line_fields(line);
    return commas + 1;
}

BodyCheck::BodyCheck(BodyKind kind) : m_kind(kind) {}

namespace {

// The UTF-8 byte order mark, which some editors put at the start of a text file.
constexpr unsigned char kByteOrderMark[] = {0xEF, 0xBB, 0xBF};

const char* kind_name(BodyKind kind) {
    switch (kind) {
    case BodyKind::DataFile:
        return "a data file";
    case BodyKind::UpdateFile:
        return "an update file";
    case BodyKind::MasterFile:
        return "a master file";
    case BodyKind::Text:
        break;
    }
    return "the system message file";
}

} // namespace

void BodyCheck::refuse(std::string reason) {
    if (m_problem.empty()) m_problem = std::move(reason);
    throw BodyRefused(m_problem);
}

void BodyCheck::check_length(std::size_t length) {
    if (length > kLongestLine)
        refuse("line " + std::to_string(m_lines + 1) + " is longer than " + std::to_string(kLongestLine) +
               " bytes, more than any line of " + kind_name(m_kind) + " holds");
}

void BodyCheck::check_line(std::string_view line) {
    ++m_lines;
    if (!m_problem.empty() || m_kind == BodyKind::Text) return;
    std::string_view row = line;
    if (m_kind == BodyKind::UpdateFile) {
        if (line.size() <= kUpdateRowStart || trimmed(line.substr(0, kUpdateKeyWidth)).empty()) {
            m_problem = "line " + std::to_string(m_lines) + " holds no issue key and row";
            return;
        }
        row = trimmed(line.substr(kUpdateRowStart));
    }
    std::size_t wanted = m_kind == BodyKind::MasterFile ? 2 : kDataFileFields;
    std::optional<std::size_t> fields = count_line_fields(row);
    if (!fields || *fields != wanted)
        m_problem = "line " + std::to_string(m_lines) + " holds " +
                    (fields ? std::to_string(*fields) : std::string("an unclosed quote and")) +
                    " fields, not " + std::to_string(wanted);
}

std::string_view BodyCheck::add(const char* data, std::size_t size) {
    m_out.clear();
    // A refused body is not written further.
    if (!m_problem.empty()) throw BodyRefused(m_problem);
    if (size == 0) return m_out;
    m_received += size;
    const std::size_t largest = m_kind == BodyKind::Text ? kLargestText : kLargestBody;
    if (m_received > largest)
        refuse("the body is longer than " + std::to_string(largest >> 20) + " MiB, more than " +
               kind_name(m_kind) + " holds");
    // A byte order mark at the start is dropped; its three bytes may come in separate chunks. Bytes
    // that began like one and were not are text.
    while (!m_past_start && size > 0) {
        if (static_cast<unsigned char>(*data) != kByteOrderMark[m_mark_matched]) {
            m_past_start = true;
            convert(reinterpret_cast<const char*>(kByteOrderMark), m_mark_matched);
            break;
        }
        ++data;
        --size;
        if (++m_mark_matched == sizeof kByteOrderMark) m_past_start = true;
    }
    convert(data, size);
    return m_out;
}

void BodyCheck::convert(const char* data, std::size_t size) {
    if (size == 0) return;
    m_any_byte = true;
    m_out.reserve(m_out.size() + size + size / 8 + 2);
    const bool keep_line = m_kind != BodyKind::Text;
    const char* end = data + size;
    const char* next_cr = nullptr;
    const char* next_lf = nullptr;
    for (const char* p = data; p != end;) {
        // The spans between line ends go over whole.
        if (!next_cr || next_cr < p) {
            next_cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(end - p)));
            if (!next_cr) next_cr = end;
        }
        if (!next_lf || next_lf < p) {
            next_lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            if (!next_lf) next_lf = end;
        }
        const char* stop = next_cr < next_lf ? next_cr : next_lf;
        const std::string_view span(p, static_cast<std::size_t>(stop - p));
        if (keep_line) check_length(m_line.size() + span.size());
        if (!span.empty()) {
            if (m_held_empty > 0) empty_lines_before_row();
            m_out.append(span);
            m_after_cr = false;
            m_ended_with_line_end = false;
        }
        if (stop == end) {
            // The rest of a line that the next chunk completes.
            if (keep_line) m_line.append(span);
            break;
        }
        // A CR ends a line; an LF ends one too, unless it completes the CR LF before it.
        if ((*stop == '\r' || !m_after_cr) && keep_line && span.empty() && m_line.empty()) {
            if (m_held_empty++ == 0) m_first_empty = m_lines + 1;
            ++m_lines;
            m_ended_with_line_end = true;
        } else if (*stop == '\r' || !m_after_cr) {
            m_out += "\r\n";
            // A line within this chunk is checked where it stands; only a line begun in an earlier
            // chunk is put together first.
            if (m_line.empty()) {
                check_line(span);
            } else {
                m_line.append(span);
                check_line(m_line);
                m_line.clear();
            }
            // The first line that fails refuses the body: nothing more of it is written.
            if (!m_problem.empty()) throw BodyRefused(m_problem);
            m_ended_with_line_end = true;
        }
        m_after_cr = *stop == '\r';
        p = stop + 1;
    }
}

void BodyCheck::empty_lines_before_row() {
    refuse("line " + std::to_string(m_first_empty) + " is empty");
}

BodyCheck::Verdict BodyCheck::finish(bool framed) {
    Verdict verdict;
    if (!m_problem.empty()) {
        verdict.reason = m_problem;
        return verdict;
    }
    // A body that ended within what began like a byte order mark holds those bytes as text (they
    // hold no line end, so they refuse nothing).
    m_out.clear();
    if (!m_past_start) {
        m_past_start = true;
        convert(reinterpret_cast<const char*>(kByteOrderMark), m_mark_matched);
    }
    verdict.tail = m_out;
    if (m_any_byte && !m_ended_with_line_end) {
        if (!framed) {
            verdict.reason = "the body ended without a line end when the connection closed (cut off)";
            verdict.cut = true;
            return verdict;
        }
        check_line(m_line);
        m_line.clear();
        verdict.tail += "\r\n";
    }
    // Empty lines at the end are dropped: they were never written.
    if (m_kind != BodyKind::Text && m_lines == m_held_empty) {
        verdict.reason = "the body is empty";
        return verdict;
    }
    if (!m_problem.empty()) {
        verdict.reason = m_problem;
        return verdict;
    }
    verdict.accepted = true;
    return verdict;
}

} // namespace corvane
