// The check of the user lists against a freshly fetched master file: renames taken over, vanished
// issues removed with one message, and file replacement that never leaves a file half written.
#include "form/form1.h"

#include "base/number_text.h"
#include "base/utf8_path.h"
#include "lists/list_records.h"
#include "lists/master_file_check.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <unordered_map>

namespace corvane {

namespace {

namespace fs = std::filesystem;

// Replaces the destination whole by a copy of the file; raises the error when that fails.
void copy_whole_file(const std::string& file_to_copy, const std::string& destination) {
    std::error_code ec;
    if (!fs::is_regular_file(path_of(file_to_copy), ec))
        throw AppError(err::FileNotFound, "File not found: " + file_to_copy);
    files::ReadFile in;
    files::Error error;
    if (!in.open(file_to_copy, error))
        throw AppError(err::PathFileAccess,
                       "Path/File access error: cannot read " + file_to_copy + ": " + error.reason);
    // The copy goes into a temporary file beside the destination and replaces it only when whole.
    AtomicTextFile out(destination);
    char buffer[64 * 1024];
    for (;;) {
        const std::ptrdiff_t n = in.read(buffer, sizeof buffer, error);
        if (n < 0) throw AppError(err::DeviceIo, "Device I/O error: reading " + file_to_copy);
        if (n == 0) break;
        out.write(std::string_view(buffer, static_cast<std::size_t>(n)));
    }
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
            fs::remove(path_of(path), ignored);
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
    fs::rename(path_of(fetched), path_of(base_copy), ec);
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
    std::optional<MasterNames> master_names;
    // A list that cannot be checked (missing, unreadable, not rewritten) is logged and stays as it
    // was; the next one is checked. Removals are told once all five are done.
    for (int k = 1; k <= 5; ++k) {
        const std::string list_file = list_path(directory, k);
        const std::string scratch_file = directory + "Temp.csv";
        const std::string previous = "Download" + std::to_string(k) + ".csv.previous";
        std::string removed_here; // the message lines of this list
        bool master_unreadable = false;
        try {
            FieldReader list(list_file);
            AtomicTextFile scratch(scratch_file);
            for (int header = 0; header < 5; ++header) {
                list_name = list.read_field();
                list_symbol = list.read_field();
                scratch.write_line(list_name + "," + list_symbol);
            }
            while (!list.at_end()) {
                list_name = list.read_field();
                list_symbol = list.read_field();
                // The master file is read once, when the first entry is looked up.
                if (!master_names) {
                    master_unreadable = true;
                    master_names = read_master_names(master_file);
                    master_unreadable = false;
                }
                if (auto found = master_names->find(list_symbol); found != master_names->end()) {
                    scratch.write_line(list_record(found->second, list_symbol));
                    continue;
                }
                // The symbol as the selected vendor names it.
                std::string saved_symbol = IssueSymbol;
                IssueSymbol = list_symbol;
                if (VendorReuters.value()) ReutersSymbolCorrection();
                if (VendorYahoo.value()) YahooSymbolCorrection();
                removed_here += "Download List " + std::to_string(k) + " - Symbol:  " + IssueSymbol + "\r";
                IssueSymbol = saved_symbol;
            }
            list.close();
            scratch.commit();
            // A list that loses issues is kept as it was, so that the user can take it back.
            if (!removed_here.empty()) {
                WriteLog("CheckLists - keeping " + directory + previous, PeriodName);
                copy_whole_file(list_file, directory + previous);
            }
        } catch (const AppError& e) {
            WriteLog("Download" + std::to_string(k) + ".csv" + " Error Number " + NumberText(e.number()) +
                         " - " + e.description() + " in CheckLists subroutine - ListSymbol = " + list_symbol,
                     PeriodName);
            // Without the master file no list can be checked.
            if (master_unreadable) break;
            continue;
        }
        // The list file is replaced by the scratch copy; a failed copy leaves the list as it was,
        // and its issues were not removed.
        if (CopyFile(scratch_file, list_file) && !removed_here.empty()) {
            removed = true;
            message += removed_here;
            kept_lists += (kept_lists.empty() ? "" : ", ") + previous;
        }
    }
    if (removed) {
        message += "Your lists as they were are kept in " + directory + " as " + kept_lists + ".\r";
        TellListRemovals(message);
    }
}

void Form1::TellListRemovals(const std::string& message) {
    const std::string title = "CorvaneSync Download Lists";
    const std::string line = box_as_one_line(title, message);
    // A run keeps what it removed for its record (and an unattended run for its notification).
    if (RunInProgress || RunListNumber >= 1) ListRemovals.push_back(line);
    // In an unattended run the box waits for the end of the run, so standard error has it now;
    // without a display the box itself goes to standard error.
    if (RunListNumber >= 1 && DeferringBoxes()) platform.console.error_line(line);
    MsgBox(message, Buttons::OK, Icon::Exclamation, title);
}

bool Form1::CopyFile(const std::string& file_to_copy, const std::string& destination) {
    const std::string names =
        "CopyFile - FileToCopy:  " + file_to_copy + " CopyToDestination:  " + destination;
    WriteLog(names, PeriodName);
    try {
        copy_whole_file(file_to_copy, destination);
        return true;
    } catch (const AppError& e) {
        WriteLog(names + " Error Number " + NumberText(e.number()) + " - " + e.description() +
                     " in CopyFile subroutine",
                 "");
        return false;
    }
}

} // namespace corvane
