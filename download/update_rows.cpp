// Update-file lines and keys, the index of an update file, the date key of a row, the data file
// heading test, name checks.
#include "download/update_rows.h"

#include "base/number_text.h"
#include "files/text_files.h"
#include "platform/files.h"

#include <chrono>

namespace corvane {

namespace {
constexpr std::size_t kKeyWidth = 15;
constexpr std::size_t kRowStart = 16;
constexpr std::size_t kDataFileFields = 68;
} // namespace

UpdateLine split_update_line(std::string_view line) {
    UpdateLine result;
    result.key = trim(line.substr(0, kKeyWidth));
    if (line.size() > kRowStart) result.row = trim(line.substr(kRowStart));
    return result;
}

bool is_issue_key(std::string_view key, std::string_view web_symbol) {
    if (key == web_symbol) return true;
    return !web_symbol.empty() && key == web_symbol.substr(1);
}

std::string date_key(std::string_view row) {
    if (row.size() <= 2) return "";
    return std::string(row.substr(2, 8));
}

IssueUpdateRows collect_update_rows(const std::string& update_file, std::string_view web_symbol) {
    IssueUpdateRows result;
    FieldReader file(update_file);
    while (result.rows.size() < 5 && !file.at_end()) {
        UpdateLine line = split_update_line(file.read_line());
        result.last_key = line.key;
        if (!is_issue_key(line.key, web_symbol)) continue;
        std::string key = date_key(line.row);
        result.rows.push_back({std::move(line.row), std::move(key)});
    }
    return result;
}

UpdateFileIndex::UpdateFileIndex(const std::string& update_file) {
    FieldReader file(update_file);
    std::string_view text;
    for (std::size_t line = 0; file.next_line(text); ++line) {
        UpdateLine parts = split_update_line(text);
        auto it = m_by_key.find(parts.key);
        if (it == m_by_key.end()) it = m_by_key.emplace(parts.key, std::vector<Entry>{}).first;
        // No issue takes more than five rows, and no more than five of one key can be among them.
        if (it->second.size() < 5) {
            std::string key = date_key(parts.row);
            it->second.push_back({line, {std::move(parts.row), std::move(key)}});
        }
        m_last_key = std::move(parts.key);
    }
}

const std::vector<UpdateFileIndex::Entry>* UpdateFileIndex::entries_of(std::string_view key) const {
    auto it = m_by_key.find(key);
    return it == m_by_key.end() ? nullptr : &it->second;
}

IssueUpdateRows UpdateFileIndex::rows_for(std::string_view web_symbol) const {
    // The lines of the two key forms, merged back into file order; reading would stop at the fifth.
    static const std::vector<Entry> none;
    const std::vector<Entry>* whole = entries_of(web_symbol);
    const std::vector<Entry>* shorter = web_symbol.empty() ? nullptr : entries_of(web_symbol.substr(1));
    const std::vector<Entry>& a = whole ? *whole : none;
    const std::vector<Entry>& b = shorter ? *shorter : none;
    IssueUpdateRows result;
    std::size_t i = 0, j = 0;
    std::string_view fifth_key;
    while (result.rows.size() < 5 && (i < a.size() || j < b.size())) {
        if (j == b.size() || (i < a.size() && a[i].line < b[j].line)) {
            result.rows.push_back(a[i++].row);
            fifth_key = web_symbol;
        } else {
            result.rows.push_back(b[j++].row);
            fifth_key = web_symbol.substr(1);
        }
    }
    result.last_key = result.rows.size() == 5 ? std::string(fifth_key) : m_last_key;
    return result;
}

const UpdateFileIndex& UpdateFileCache::index_for(const std::string& update_file) {
    files::FileStatus st;
    files::Error error;
    Identity identity;
    const bool known = files::status(update_file, st, error);
    if (known) {
        identity.device = st.device;
        identity.inode = st.file_id;
        identity.size = static_cast<long long>(st.size);
        identity.mtime_ns = st.modified.total_nanoseconds();
        identity.ctime_ns = st.changed.total_nanoseconds();
        if (m_index && m_settled && update_file == m_path && identity == m_identity) return *m_index;
    }
    // File times move in steps of the system's clock tick, so a write within the tick of the
    // file's last one could keep its times as they were. A file written more recently than this is
    // read again on the next call.
    constexpr long long kSettleNs = 50'000'000;
    const long long started = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count();
    m_index.reset();
    ++m_reads;
    // A missing or unreadable file raises its error here, as reading it row by row would.
    m_index.emplace(update_file);
    m_path = update_file;
    m_identity = identity;
    m_settled = known && identity.mtime_ns < started - kSettleNs;
    return *m_index;
}

bool is_data_file_heading(std::string_view line) {
    std::size_t fields = 1;
    bool quoted = false;
    for (char c : line) {
        if (c == '"')
            quoted = !quoted;
        else if (c == ',' && !quoted)
            ++fields;
    }
    return fields == kDataFileFields;
}

bool is_acceptable_name_part(std::string_view symbol) {
    if (symbol.find("..") != std::string_view::npos) return false;
    // "." names the directory itself.
    if (!symbol.empty() && symbol.find_first_not_of('.') == std::string_view::npos) return false;
    for (unsigned char c : symbol) {
        if (c == '\\' || c == '/' || c == ':' || c == '"' || c == '%' || c < 0x20 || c == 0x7f) return false;
    }
    return true;
}

} // namespace corvane
