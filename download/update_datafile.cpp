// The data file update of one period: each issue of the list gets its Base copy of the full file,
// and its local data file is rebuilt from that copy and the period's update file.
#include "app/form1.h"

#include "app/number_text.h"
#include "download/update_rows.h"

#include <filesystem>
#include <optional>

namespace corvane {

namespace {

bool has_no_quarterly_data(const std::string& symbol) {
    return symbol == "$XAX" || symbol == "$NYA" || symbol == "$COMPQ";
}

void make_directory(const std::string& directory) {
    std::error_code ec;
    std::filesystem::create_directories(directory, ec);
    // A failure shows itself when the file inside is opened.
}

// The text without the blanks and tabs at its ends, as trim gives it, without a copy.
std::string_view trimmed(std::string_view text) {
    std::size_t first = 0, last = text.size();
    while (first < last && (text[first] == ' ' || text[first] == '\t')) ++first;
    while (last > first && (text[last - 1] == ' ' || text[last - 1] == '\t')) --last;
    return text.substr(first, last - first);
}

// Copies the rows of the Base copy, trimmed, up to and including the first row that equals one of
// the issue's update rows. Returns the date key of that overlap row, or nothing when there is none.
// The lines go from the reader's block to the writer's block without a copy of their own.
std::optional<std::string> copy_to_overlap(FieldReader& base, AtomicTextFile& local,
                                           const std::vector<UpdateRow>& update_rows) {
    std::string_view line;
    while (base.next_line(line)) {
        std::string_view row = trimmed(line);
        local.write_line(row);
        // The row's date key, as date_key gives it.
        std::string_view key = row.size() <= 2 ? std::string_view() : row.substr(2, 8);
        for (const UpdateRow& slot : update_rows)
            if (row == slot.row && key == slot.key) return std::string(key);
    }
    return std::nullopt;
}

// Replaces the local file by the whole Base copy, but only when the Base copy is a data file.
bool rebuild_from_data_file(const std::string& base_path, const std::string& local_path) {
    FieldReader base(base_path);
    if (base.at_end()) return false;
    std::string heading = base.read_line();
    if (!is_data_file_heading(heading)) return false;
    AtomicTextFile local(local_path);
    local.write_line(heading);
    copy_to_overlap(base, local, {});
    local.commit(Durability::Deferred);
    return true;
}

} // namespace

void Form1::SingleFileUpdate(FieldReader& list, std::int16_t total) {
    WriteLog("SingleFileUpdate", PeriodName);
    Frame2.set_caption("Datafile Update Started at " + platform.formats.time_of_day(RunStartTime));
    PauseSeconds(0.1);
    for (;;) {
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
        IssueCounter = to_int16(IssueCounter + 1);
        GetFileCount = 0;

        WebSymbolCorrection(IssueSymbol);
        if (!SetDataFileNames()) continue;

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
    touch_file(base_path);
    if (file_length(base_path) == 0) RetrieveDataFile(ServerStatsFileName, BaseFileName);
}

void Form1::UpdateDatafile() {
    WriteLog("UpdateDatafile", PeriodName);
    if (GetFileCount >= 5) {
        WriteLog("GetFileCount = " + NumberText(GetFileCount) + " in UpdateDatafile - Exiting Sub",
                 PeriodName);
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

        int attempts = 0;
        for (;;) {
            if (!m_update_files) m_update_files = std::make_shared<UpdateFileCache>();
            IssueUpdateRows update = m_update_files->index_for(update_path).rows_for(WebSymbol);
            if (!is_issue_key(update.last_key, WebSymbol))
                WriteLog("DownloadSymbol - " + update.last_key + " WebSymbol - " + WebSymbol +
                             " Error Number:  " + NumberText(0) + " - ",
                         PeriodName);
            {
                // The local file is built beside the old one and replaces it only when complete.
                FieldReader base(base_path);
                AtomicTextFile local(local_path);
                local.write_line(base.read_line());
                std::optional<std::string> overlap = copy_to_overlap(base, local, update.rows);
                base.close();
                if (overlap && GetFileCount < 5) {
                    for (const UpdateRow& slot : update.rows)
                        if (slot.key > *overlap) local.write_line(slot.row);
                    local.commit(Durability::Deferred);
                    return;
                }
            }
            WriteLog("UpdateDatafile - " + DataFileName + IssueSymbol + " - Can't update - getting full file",
                     "");
            RetrieveDataFile(ServerStatsFileName, BaseFileName);
            ++attempts;
            if (attempts >= 2) {
                WriteLog("UpdateDatafile - " + DataFileName + IssueSymbol +
                             " - Could not update after downloading a fresh base file",
                         PeriodName);
                if (!rebuild_from_data_file(base_path, local_path))
                    WriteLog("UpdateDatafile - " + DataFileName + IssueSymbol +
                                 " - The fresh base file is not a datafile - keeping the previous local file",
                             PeriodName);
                return;
            }
        }
    } catch (const AppError& e) {
        WriteLog("UpdateDatafile - " + DataFileName + IssueSymbol +
                     " Error Number:  " + NumberText(e.number()) + " - " + e.description(),
                 "");
    }
}

} // namespace corvane
