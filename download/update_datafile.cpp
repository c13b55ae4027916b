// The data file update of one period: each issue of the list gets its Base copy of the full file,
// and its local data file is rebuilt from that copy and the period's update file.
#include "form/form1.h"

#include "base/number_text.h"
#include "base/utf8_path.h"
#include "download/body_check.h"
#include "download/symbol_tables.h"
#include "download/transfers_ahead.h"
#include "download/update_rows.h"
#include "platform/files.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace corvane {

namespace {

constexpr std::size_t kDataFileFields = 68;

void make_directory(const std::string& directory) {
    std::error_code ec;
    std::filesystem::create_directories(path_of(directory), ec);
    // A failure shows itself when the file inside is opened.
}

// A Base copy whose lines are not all data-file lines is not copied into a local file.
void check_data_line(std::string_view line, const std::string& base_path) {
    std::optional<std::size_t> fields = count_line_fields(line);
    if (!fields || *fields != kDataFileFields)
        throw AppError(err::BadBody, "The base file " + base_path + " is not a datafile: a line holds " +
                                         (fields ? std::to_string(*fields) : std::string("an unclosed quote and")) +
                                         " fields, not 68");
}

// Copies the rows of the Base copy, trimmed, up to and including the first row that equals one of
// the issue's update rows. Returns the date key of that overlap row, or nothing when there is none.
// The lines go from the reader's block to the writer's block without a copy of their own. Unless
// the copy was checked when it was fetched, a line that is not a data-file row raises error BadBody.
std::optional<std::string> copy_to_overlap(FieldReader& base, AtomicTextFile& local,
                                           const std::vector<UpdateRow>& update_rows, bool checked) {
    std::string_view line;
    while (base.next_line(line)) {
        std::string_view row = trimmed(line);
        if (!checked) check_data_line(row, base.path());
        local.write_line(row);
        // The row's date key, as date_key gives it.
        std::string_view key = row.size() <= 2 ? std::string_view() : row.substr(2, 8);
        for (const UpdateRow& slot : update_rows)
            if (row == slot.row && key == slot.key) return std::string(key);
    }
    return std::nullopt;
}

// The Base copy's heading, checked unless the copy was checked when fetched, written to the local file.
void copy_heading(FieldReader& base, AtomicTextFile& local, bool checked) {
    if (base.at_end()) throw AppError(err::BadBody, "The base file " + base.path() + " is empty");
    std::string heading = base.read_line();
    if (!checked) check_data_line(heading, base.path());
    local.write_line(heading);
}

// Replaces the local file by the whole Base copy, once it has passed the data-file checks.
void rebuild_from_data_file(const std::string& base_path, const std::string& local_path, bool checked) {
    FieldReader base(base_path);
    AtomicTextFile local(local_path);
    copy_heading(base, local, checked);
    copy_to_overlap(base, local, {}, checked);
    local.commit(Durability::Deferred);
}

// Fills the text with the bytes of the file from the offset on; false when the file ends before.
bool read_exactly(const files::ReadFile& file, std::uint64_t offset, std::string& text, files::Error& error) {
    for (std::size_t done = 0; done < text.size();) {
        const std::ptrdiff_t n = file.read_at(offset + done, text.data() + done, text.size() - done, error);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The date key of a data file's last row: the 8 digits from the third character of its last line
// that is not empty. Empty when the file is missing or its last line is no dated row (a heading).
// Only the end of the file is read, a larger part only when its last line is longer.
std::string last_row_key(const std::string& path) {
    files::ReadFile file;
    files::Error error;
    files::FileStatus status;
    if (!file.open(path, error) || !file.status(status, error)) return "";
    const std::uint64_t size = status.size;
    for (std::uint64_t tail_size = 8 * 1024;; tail_size *= 4) {
        const std::uint64_t start = size > tail_size ? size - tail_size : 0;
        std::string tail(static_cast<std::size_t>(size - start), '\0');
        if (!read_exactly(file, start, tail, error)) return "";
        const std::size_t end = tail.find_last_not_of(" \t\r\n");
        std::size_t line_start = end == std::string::npos ? end : tail.find_last_of("\r\n", end);
        if (line_start == std::string::npos && start > 0) continue;
        if (end == std::string::npos) return "";
        line_start = line_start == std::string::npos ? 0 : line_start + 1;
        std::string key = date_key(trimmed(std::string_view(tail).substr(line_start, end + 1 - line_start)));
        if (key.size() != 8 || !std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return "";
        return key;
    }
}

// A rebuilt local file may not end before the one it replaces: a cut or stale full file, or an
// update file cut inside the issue's rows, would take rows away from the user's history. The old
// local file then stays, and the Base copy goes, so that the next run fetches the full file afresh.
void keep_history(const std::string& local_path, const std::string& rebuilt_last_key,
                  const std::string& base_path) {
    const std::string local_last_key = last_row_key(local_path);
    if (local_last_key.empty() || rebuilt_last_key >= local_last_key) return;
    std::error_code ignored;
    std::filesystem::remove(path_of(base_path), ignored);
    throw AppError(
        err::HistoryShortened,
        "The rebuilt data file would end with the row of " +
            (rebuilt_last_key.empty() ? std::string("no date") : rebuilt_last_key) + ", before the row of " +
            local_last_key +
            " that the local data file ends with; the local data file is kept and the full file is "
            "fetched afresh at the next run");
}

} // namespace

void Form1::SingleFileUpdate(FieldReader& list, std::int16_t total) {
    WriteLog("SingleFileUpdate", PeriodName);
    Frame2.set_caption("Datafile Update Started at " + platform.formats.time_of_day(RunStartTime));
    PauseSeconds(0.1);
    // The fetches begun ahead for this pass that are left at its end are cancelled.
    struct EndOfPass {
        Form1& form;
        ~EndOfPass() {
            if (form.TransfersInFlight) form.TransfersInFlight->end_pass();
        }
    } end_of_pass{*this};
    StartListLookAhead(list.path());
    for (;;) {
        TopUpTransfersAhead();
        if (list.at_end()) return;
        ProgressBar1.set_value(IssueCounter + 1);
        PauseSeconds(0.0025);
        IssueName = trim(list.read_field());
        IssueSymbol = trim(list.read_field());
        while (PeriodName == "Quarterly" && has_no_quarterly_data(IssueSymbol)) {
            if (list.at_end()) return;
            IssueName = trim(list.read_field());
            IssueSymbol = trim(list.read_field());
        }
        WriteLog("Downloading " + IssueSymbol + " - " + IssueName, "");
        ListSymbol = IssueSymbol;
        IssueCounter = to_int16(IssueCounter + 1);
        GetFileCount = 0;

        // A failure of one issue is logged and counted, and the pass goes on with the next one.
        try {
            WebSymbolCorrection(IssueSymbol);
            if (!SetDataFileNames()) {
                RecordFailure("SingleFileUpdate - " + IssueSymbol + " Error Number " +
                                  NumberText(err::RefusedName) +
                                  " - The symbol cannot be part of a file name",
                              PeriodName, FailureKind::DataFile);
                continue;
            }
            std::string position = std::to_string(IssueCounter) + " of " + std::to_string(total) +
                                   " Total Datafiles On List " + DownLoadType();
            if (ForceFullDownload.value() == 1) {
                RetrieveDataFile(ServerStatsFileName, BaseFileName);
                DownLoadButton.set_caption(PeriodName + " Data - Now Downloading Full Datafile " + position);
            } else {
                CheckForDataFile();
                DownLoadButton.set_caption(PeriodName + " Data - Now Updating Datafile " + position);
            }
            UpdateDatafile();
        } catch (const AppError& e) {
            RecordFailure("SingleFileUpdate - " + IssueSymbol + " Error Number " + NumberText(e.number()) +
                              " - " + e.description(),
                          PeriodName, FailureKind::DataFile);
            NoteFailureReason(e, true);
        }
        if (MakeMetaStockPxFiles.checked()) CreateMetaStockPxFiles();
    }
}

bool Form1::SetDataFileNames() {
    ServerStatsFileName = WebSymbol + PeriodName + "-CompositeStats.csv";
    BaseFileName = ServerStatsFileName;
    if (VendorOther.value()) {
        DataFileName = ServerStatsFileName;
    } else {
        if (VendorReuters.value()) ReutersSymbolCorrection();
        if (VendorYahoo.value()) YahooSymbolCorrection();
        DataFileName = IssueSymbol + ".csv";
    }
    // Symbols come from the data server's master file; none of them may lead a file name out of
    // the data directory or break the converter's batch lines.
    if (!is_acceptable_name_part(WebSymbol) || !is_acceptable_name_part(IssueSymbol)) {
        ServerStatsFileName.clear();
        BaseFileName.clear();
        DataFileName.clear();
        return false;
    }
    return true;
}

void Form1::CheckForDataFile() {
    WriteLog("CheckForDataFile", PeriodName);
    std::string base_directory = PathToDataFiles.text() + "Base";
    make_directory(base_directory);
    std::string base_path = base_directory + kSep + BaseFileName;
    if (file_length(base_path) > 0) return;
    // A missing or empty Base copy is fetched. Nothing is made in its place first, so that a failed
    // fetch leaves no empty copy behind (an empty one left by an earlier failure goes).
    std::error_code ec;
    if (std::filesystem::is_regular_file(path_of(base_path), ec))
        std::filesystem::remove(path_of(base_path), ec);
    RetrieveDataFile(ServerStatsFileName, BaseFileName);
}

void Form1::UpdateDatafile() {
    WriteLog("UpdateDatafile", PeriodName);
    const std::string failure_prefix = "UpdateDatafile - " + DataFileName + IssueSymbol;
    if (GetFileCount >= 5) {
        WriteLog("GetFileCount = " + NumberText(GetFileCount) + " in UpdateDatafile - Exiting Sub", PeriodName);
        RecordFailure(failure_prefix + " - not updated: too many retrievals", PeriodName,
                      FailureKind::DataFile);
        return;
    }
    try {
        const std::string base_directory = PathToDataFiles.text() + "Base" + kSep;
        const std::string update_path = base_directory + "Update-" + PeriodName + ".csv";
        const std::string base_path = base_directory + BaseFileName;
        std::string local_directory = PathToDataFiles.text();
        if (!VendorOther.value()) local_directory += PeriodName + kSep;
        const std::string local_path = local_directory + DataFileName;
        make_directory(base_directory);
        make_directory(local_directory);

        // Without this period's update file the local file is the fresh full file: fetched here
        // unless this issue's full file was fetched already in this pass.
        if (!PeriodUpdateFileFetched) {
            if (GetFileCount == 0) RetrieveDataFile(ServerStatsFileName, BaseFileName);
            keep_history(local_path, last_row_key(base_path), base_path);
            rebuild_from_data_file(base_path, local_path, CheckedBaseFiles.count(base_path) > 0);
            RecordFileUpdated();
            return;
        }

        int attempts = 0;
        for (;;) {
            if (!m_update_files) m_update_files = std::make_shared<UpdateFileCache>();
            IssueUpdateRows update = m_update_files->index_for(update_path).rows_for(WebSymbol);
            if (!is_issue_key(update.last_key, WebSymbol))
                WriteLog("DownloadSymbol - " + update.last_key + " WebSymbol - " + WebSymbol + " Error Number:  " +
                             NumberText(0) + " - ",
                         PeriodName);
            try {
                // The local file is built beside the old one and replaces it only when complete.
                FieldReader base(base_path);
                AtomicTextFile local(local_path);
                const bool checked = CheckedBaseFiles.count(base_path) > 0;
                copy_heading(base, local, checked);
                std::optional<std::string> overlap = copy_to_overlap(base, local, update.rows, checked);
                base.close();
                if (overlap && GetFileCount < 5) {
                    std::string last_key = *overlap;
                    for (const UpdateRow& slot : update.rows) {
                        if (slot.key <= *overlap) continue;
                        local.write_line(slot.row);
                        last_key = std::max(last_key, slot.key);
                    }
                    keep_history(local_path, last_key, base_path);
                    local.commit(Durability::Deferred);
                    RecordFileUpdated();
                    return;
                }
            } catch (const AppError& e) {
                // A Base copy that is not a data file is fetched afresh, like one without overlap.
                if (e.number() != err::BadBody) throw;
                WriteLog(failure_prefix + " - " + e.description(), PeriodName);
            }
            WriteLog(failure_prefix + " - Can't update - getting full file", "");
            RetrieveDataFile(ServerStatsFileName, BaseFileName);
            ++attempts;
            if (attempts >= 2) {
                WriteLog(failure_prefix + " - Could not update after downloading a fresh base file", PeriodName);
                // The fresh full file (checked when it was fetched) becomes the local file, unless it
                // ends before it.
                keep_history(local_path, last_row_key(base_path), base_path);
                rebuild_from_data_file(base_path, local_path, CheckedBaseFiles.count(base_path) > 0);
                RecordFileUpdated();
                return;
            }
        }
    } catch (const AppError& e) {
        RecordFailure(failure_prefix + " Error Number:  " + NumberText(e.number()) + " - " + e.description(),
                      "", FailureKind::DataFile);
        NoteFailureReason(e, true);
    }
}

} // namespace corvane
