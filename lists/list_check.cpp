// The check of the user lists against a freshly fetched master file: renames taken over, vanished
// issues removed with one message, and file replacement that never leaves a file half written.
#include "app/form1.h"

#include "app/number_text.h"
#include "lists/list_records.h"
#include "lists/master_file_check.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <unordered_map>

namespace corvane {

namespace {

// Replaces the destination whole by a copy of the file; raises the error when that fails.
void copy_whole_file(const std::string& file_to_copy, const std::string& destination) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file_to_copy, ec))
        throw AppError(err::FileNotFound, "File not found: " + file_to_copy);
    std::ifstream in(file_to_copy, std::ios::binary);
    if (!in)
        throw AppError(err::PathFileAccess,
                       "Path/File access error: cannot read " + file_to_copy + ": " + std::strerror(errno));
    // The copy goes into a temporary file beside the destination and replaces it only when whole.
    AtomicTextFile out(destination);
    char buffer[64 * 1024];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
        out.write(std::string_view(buffer, static_cast<std::size_t>(in.gcount())));
    if (in.bad()) throw AppError(err::DeviceIo, "Device I/O error: reading " + file_to_copy);
    out.commit();
}

} // namespace

void Form1::RefreshMasterfile() {
    if (UserName.text() == "Enter username here") return;
    // The fetch replaces the Base copy only with a file that looks like a master file (two fields
    // on every line): an error page or an empty answer would empty every list.
    RetrieveDataFile(MasterFileName, MasterFileName);
    std::string fetched = PathToDataFiles.text() + "Base" + kSep + MasterFileName;
    // Every list is checked against the file that replaces the local copy, so one bad answer could
    // take the user's issues away: only a plausible master file replaces it.
    if (std::optional<std::string> refusal = master_file_refusal(fetched, RootDirectory + MasterFileName)) {
        std::error_code ignored;
        std::filesystem::remove(fetched, ignored);
        throw AppError(err::BadBody, "The data server sent an unusable " + MasterFileName + ": " + *refusal +
                                         "; the local master file and the download lists are kept");
    }
    CopyFile(fetched, RootDirectory + MasterFileName);
    // The available issues follow the accepted master file; the current issue stays as it was.
    const std::string name = IssueName, symbol = IssueSymbol;
    LoadMasterfile();
    IssueName = name;
    IssueSymbol = symbol;
    CheckLists(RootDirectory + MasterFileName, PathToLists.text());
    // The loaded list shows what the check left in its file.
    int loaded = static_cast<int>(leading_number(ListNumber));
    if (loaded >= 1 && loaded <= 5 && !LoadedListDamaged) LoadDownloadFile_Click();
}

void Form1::CheckLists(const std::string& master_file, const std::string& list_directory) {
    WriteLog("CheckLists", PeriodName);
    const std::string directory = with_trailing_separator(list_directory);
    bool removed = false;
    std::string message = "Due to an update in Corvane's Compilation List\r"
                          "the following symbols have been removed from your\r"
                          "download lists:\r";
    std::string list_name, list_symbol;
    std::string kept_lists; // the previous versions kept, named for the message
    std::optional<std::unordered_map<std::string, std::string>> master_names; // symbol to name
    for (int k = 1; k <= 5; ++k) {
        const std::string list_file = directory + "Download" + std::to_string(k) + ".csv";
        const std::string scratch_file = directory + "Temp.csv";
        try {
            FieldReader list(list_file);
            AtomicTextFile scratch(scratch_file);
            for (int header = 0; header < 5; ++header) {
                list_name = list.read_field();
                list_symbol = list.read_field();
                scratch.write_line(list_name + "," + list_symbol);
            }
            bool removed_here = false;
            while (!list.at_end()) {
                list_name = list.read_field();
                list_symbol = list.read_field();
                // The master file is read once, when the first entry is looked up; a symbol's
                // first record gives its name.
                if (!master_names) {
                    master_names.emplace();
                    FieldReader master(master_file);
                    while (!master.at_end()) {
                        std::string master_name = master.read_field();
                        std::string master_symbol = master.read_field();
                        master_names->emplace(std::move(master_symbol), std::move(master_name));
                    }
                }
                if (auto found = master_names->find(list_symbol); found != master_names->end()) {
                    scratch.write_line(list_record(found->second, list_symbol));
                    continue;
                }
                removed = true;
                removed_here = true;
                // The symbol as the selected vendor names it.
                std::string saved_symbol = IssueSymbol;
                IssueSymbol = list_symbol;
                if (VendorReuters.value()) ReutersSymbolCorrection();
                if (VendorYahoo.value()) YahooSymbolCorrection();
                message += "Download List " + std::to_string(k) + " - Symbol:  " + IssueSymbol + "\r";
                IssueSymbol = saved_symbol;
            }
            list.close();
            scratch.commit();
            // A list that loses issues is kept as it was, so that the user can take it back.
            if (removed_here) {
                const std::string previous = "Download" + std::to_string(k) + ".csv.previous";
                WriteLog("CheckLists - keeping " + directory + previous, PeriodName);
                copy_whole_file(list_file, directory + previous);
                kept_lists += (kept_lists.empty() ? "" : ", ") + previous;
            }
        } catch (const AppError& e) {
            WriteLog("Download" + std::to_string(k) + ".csv" + " Error Number " + NumberText(e.number()) +
                         " - " + e.description() + " in CheckLists subroutine - ListSymbol = " + list_symbol,
                     PeriodName);
            return;
        }
        // The list file is replaced by the scratch copy; a failed copy leaves the list as it was.
        CopyFile(scratch_file, list_file);
    }
    if (removed) {
        message += "Your lists as they were are kept in " + directory + " as " + kept_lists + ".\r";
        MsgBox(message, Buttons::OK, Icon::Exclamation, "CorvaneSync Download Lists");
    }
}

void Form1::CopyFile(const std::string& file_to_copy, const std::string& destination) {
    const std::string names =
        "CopyFile - FileToCopy:  " + file_to_copy + " CopyToDestination:  " + destination;
    WriteLog(names, PeriodName);
    try {
        copy_whole_file(file_to_copy, destination);
    } catch (const AppError& e) {
        WriteLog(names + " Error Number " + NumberText(e.number()) + " - " + e.description() +
                     " in CopyFile subroutine",
                 "");
    }
}

} // namespace corvane
