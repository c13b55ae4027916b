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

namespace fs = std::filesystem;

// Replaces the destination whole by a copy of the file; raises the error when that fails.
void copy_whole_file(const std::string& file_to_copy, const std::string& destination) {
    std::error_code ec;
    if (!fs::is_regular_file(file_to_copy, ec))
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

// The issues of a master file, symbol to name; a symbol's first record gives its name.
using MasterNames = std::unordered_map<std::string, std::string>;
MasterNames read_master_names(const std::string& master_file) {
    MasterNames names;
    FieldReader master(master_file);
    while (!master.at_end()) {
        std::string name = master.read_field();
        std::string symbol = master.read_field();
        names.emplace(std::move(symbol), std::move(name));
    }
    return names;
}

std::string list_path(const std::string& directory, int k) {
    return directory + "Download" + std::to_string(k) + ".csv";
}

// How many entries of lists 1 to 5 the check against the master file would remove, read as the
// check reads them. A list that is missing or cannot be read to its end is not rewritten by the
// check and counts none.
std::size_t issues_the_check_would_remove(const std::string& master_file, const std::string& directory) {
    const MasterNames names = read_master_names(master_file);
    std::size_t total = 0;
    for (int k = 1; k <= 5; ++k) {
        if (!file_exists(list_path(directory, k))) continue;
        try {
            FieldReader list(list_path(directory, k));
            for (int field = 0; field < 10; ++field)
                list.read_field();
            std::size_t removed = 0;
            while (!list.at_end()) {
                list.read_field();
                if (names.count(list.read_field()) == 0) ++removed;
            }
            total += removed;
        } catch (const AppError&) {
        }
    }
    return total;
}

std::string issues_text(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " issue" : " issues");
}

// The name the master file is fetched to before it is accepted: a master file's name of its own
// (the body check knows a master file by its name), beside the Base copy of the last accepted one.
std::string fetched_master_file_name(const std::string& master_file_name) {
    const std::string extension = ".csv";
    std::string stem = master_file_name;
    if (stem.size() > extension.size() &&
        stem.compare(stem.size() - extension.size(), extension.size(), extension) == 0)
        stem.resize(stem.size() - extension.size());
    return stem + ".fetched" + extension;
}

} // namespace

void Form1::RefreshMasterfile() {
    if (UserName.text() == "Enter username here") return;
    // The answer is fetched to a name of its own and takes the place of the Base copy only once it
    // is accepted: a refused answer leaves the copy of the last accepted master file as it was.
    const std::string base_directory = PathToDataFiles.text() + "Base" + kSep;
    const std::string fetched_name = fetched_master_file_name(MasterFileName);
    const std::string fetched = base_directory + fetched_name;
    const std::string base_copy = base_directory + MasterFileName;
    struct RemovedAtEnd {
        const std::string& path;
        ~RemovedAtEnd() {
            std::error_code ignored;
            fs::remove(path, ignored);
        }
    } fetched_file{fetched};
    RetrieveDataFile(MasterFileName, fetched_name);
    auto refused = [this](const std::string& reason, bool cut) {
        AppError error(err::BadBody, "The data server sent an unusable " + MasterFileName + ": " + reason +
                                         "; the local master file and the download lists are kept");
        error.set_retrieval(MasterFileName, 200);
        error.set_cut(cut);
        return error;
    };
    // Every list is checked against the file that replaces the local copy, so one bad answer could
    // take the user's issues away: only a plausible master file replaces it.
    if (std::optional<std::string> refusal = master_file_refusal(fetched, RootDirectory + MasterFileName))
        throw refused(*refusal, false);
    // An answer that only the connection's close ended may be cut off at a line end and look whole:
    // it may add issues and rename them, but it takes none away.
    if (!LastFetchFramed) {
        const std::size_t removed =
            issues_the_check_would_remove(fetched, with_trailing_separator(PathToLists.text()));
        if (removed > 0)
            throw refused(
                "its end was not framed (no length, no last chunk), so it may be cut off, and it would "
                "remove " +
                    issues_text(removed) + " from the download lists",
                true);
    }
    std::error_code ec;
    fs::rename(fetched, base_copy, ec);
    if (ec) throw AppError(err::DeviceIo, "Device I/O error: replacing " + base_copy + ": " + ec.message());
    CopyFile(base_copy, RootDirectory + MasterFileName);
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
