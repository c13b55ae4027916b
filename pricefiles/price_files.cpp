// Custom price files: the ten-column files of the five kinds, written for one issue and period from
// its data file in one pass, and the kinds' directories made when their boxes change state.
#include "form/form1.h"

#include "base/number_text.h"
#include "base/utf8_path.h"
#include "stats/value_text.h"

#include <filesystem>
#include <memory>
#include <string>

namespace corvane {

namespace {

const char* const kPriceFileHeading = "<ticker>,<name>,<per>,<date>,<open>,<high>,<low>,<close>,<vol>,<o/i>";
const char* const kPeriods[] = {"Daily", "Weekly", "Monthly", "Quarterly"};

struct PriceKind {
    CheckBox& box;
    const char* data_directory; // under PathToDataFiles
    const char* batch_file;     // in the list directory
    const char* ms_directory;   // under PathToMSPxFiles, empty for the period directories themselves
    int fixed_columns[6];       // value columns of the prices kinds; 0 for the user-defined kinds
    ComboBox* selectors[6];     // the user-defined kinds' statistic selectors
};

// A field that holds a comma or a double quote is written in double quotes, so that every line
// keeps ten fields and a leading quote is not taken for the start of a quoted field; a double quote
// inside it would end the field early and becomes a single one.
void append_text_field(std::string& line, const std::string& text) {
    if (text.find_first_of(",\"") == std::string::npos) {
        line += text;
        return;
    }
    line += '"';
    for (char c : text)
        line += c == '"' ? '\'' : c;
    line += '"';
}

void create_directory_quietly(const std::string& directory) {
    std::error_code ec;
    std::filesystem::create_directory(path_of(directory), ec);
}

// The directory and its four period directories.
void create_kind_directories(const std::string& directory) {
    create_directory_quietly(directory);
    for (const char* period : kPeriods)
        create_directory_quietly(directory + kSep + period);
}

} // namespace

void Form1::CreateMetaStockPxFiles() {
    WriteLog("CreateMetaStockPxFiles", PeriodName);
    if (!MakeMetaStockPxFiles.checked()) {
        WriteLog("Exiting CreateMetaStockPxFiles", PeriodName);
        return;
    }
    PriceKind kinds[] = {
        {OHLCVV, "PX", "MakePxFiles.bat", "", {4, 5, 6, 7, 15, 54}, {}},
        {EqWtOHLCVV, "PxEqWt", "MakeEqWtPxFiles.bat", "EqWtPriceFiles", {50, 51, 52, 53, 15, 54}, {}},
        {UserDefFile1,
         "PxFile1",
         "MakeFile1PxFiles.bat",
         "PxFile1",
         {},
         {&Stat1File1, &Stat2File1, &Stat3File1, &Stat4File1, &Stat5File1, &Stat6File1}},
        {UserDefFile2,
         "PxFile2",
         "MakeFile2PxFiles.bat",
         "PxFile2",
         {},
         {&Stat1File2, &Stat2File2, &Stat3File2, &Stat4File2, &Stat5File2, &Stat6File2}},
        {UserDefFile3,
         "PxFile3",
         "MakeFile3PxFiles.bat",
         "PxFile3",
         {},
         {&Stat1File3, &Stat2File3, &Stat3File3, &Stat4File3, &Stat5File3, &Stat6File3}},
    };
    constexpr std::size_t kKinds = std::size(kinds);
    const std::string data_directory = with_trailing_separator(PathToDataFiles.text());
    std::string price_paths[kKinds];
    // Every file of this call that is not complete is dropped when the call ends, whatever the way
    // out: its old version stays whole.
    std::unique_ptr<AtomicTextFile> files[kKinds];
    try {
        for (std::size_t k = 0; k < kKinds; ++k) {
            if (!kinds[k].box.checked()) continue;
            price_paths[k] =
                data_directory + kinds[k].data_directory + kSep + PeriodName + kSep + DataFileName;
            OpenPriceFile(price_paths[k], files[k]);
        }
        std::string data_path = data_directory;
        if (!VendorOther.value()) data_path += PeriodName + kSep;
        data_path += DataFileName;
        CompositeRowReader data(data_path);
        data.skip_heading();

        std::string line;
        while (!data.at_end()) {
            data.read_row(CompositeRow);
            for (std::size_t k = 0; k < kKinds; ++k) {
                if (!kinds[k].box.checked()) continue;
                if (!files[k]) throw AppError(err::BadFileName, "Bad file name or number: " + price_paths[k]);
                line.clear();
                append_text_field(line, IssueSymbol);
                line += ',';
                append_text_field(line, IssueName);
                line += ',';
                const std::string& code = CompositeRow.Period();
                append_text_field(line, code == "Q" ? std::string("M") : code);
                line += ',';
                append_number_text(line, CompositeRow.RowDate());
                for (int v = 0; v < 6; ++v) {
                    line += ',';
                    double value = kinds[k].selectors[v]
                                       ? GetColumnValue(kinds[k].selectors[v]->text()).as_real()
                                       : CompositeRow.column(kinds[k].fixed_columns[v]).number;
                    append_number_text(line, value);
                }
                WritePriceLine(line, *files[k]);
            }
        }
        data.close();

        // Each complete file goes into place, and only then is its conversion line appended.
        const std::string ms_directory = with_trailing_separator(PathToMSPxFiles.text());
        for (std::size_t k = 0; k < kKinds; ++k) {
            if (!kinds[k].box.checked() || !files[k]) continue;
            // Rebuilt on every run: the period's one sync makes it durable.
            files[k]->commit(Durability::Deferred);
            files[k].reset();
            if (DoNotMakeMetaStockFormat.checked()) continue;
            std::string output = ms_directory;
            if (*kinds[k].ms_directory) output += std::string(kinds[k].ms_directory) + kSep;
            output += PeriodName;
            AppendConverterLine(ListDirectory() + kinds[k].batch_file, price_paths[k], output);
        }
    } catch (const AppError& e) {
        // The files of this call not yet in place are the ones that could not be made.
        int dropped = 0;
        for (const auto& file : files)
            if (file) ++dropped;
        RecordDerivedFileFailure("CreateMetaStockPxFiles Error # " + NumberText(e.number()) + " - " +
                                     e.description() + " - " + DataFileName + " - " + PeriodName,
                                 FailureKind::PriceFile, dropped);
    }
}

void Form1::OpenPriceFile(const std::string& path, std::unique_ptr<AtomicTextFile>& handle) {
    handle = std::make_unique<AtomicTextFile>(path);
    if (!DoNotMakeMetaStockFormat.checked()) handle->write_line(kPriceFileHeading);
}

void Form1::WritePriceLine(const std::string& line, AtomicTextFile& handle) {
    handle.write_line(line);
}

void Form1::OHLCVV_Click() {
    WriteLog("OHLCVV_Click", PeriodName);
    create_kind_directories(with_trailing_separator(PathToDataFiles.text()) + "PX");
}

void Form1::EqWtOHLCVV_Click() {
    WriteLog("EqWtOHLCVV_Click", PeriodName);
    create_kind_directories(with_trailing_separator(PathToDataFiles.text()) + "PxEqWt");
    create_kind_directories(with_trailing_separator(PathToMSPxFiles.text()) + "EqWtPriceFiles");
}

void Form1::UserDefFile1_Click() {
    WriteLog("UserDefFile1_Click", PeriodName);
    create_kind_directories(with_trailing_separator(PathToDataFiles.text()) + "PxFile1");
    create_kind_directories(with_trailing_separator(PathToMSPxFiles.text()) + "PxFile1");
}

void Form1::UserDefFile2_Click() {
    WriteLog("UserDefFile2_Click", PeriodName);
    create_kind_directories(with_trailing_separator(PathToDataFiles.text()) + "PxFile2");
    create_kind_directories(with_trailing_separator(PathToMSPxFiles.text()) + "PxFile2");
}

void Form1::UserDefFile3_Click() {
    WriteLog("UserDefFile3_Click", PeriodName);
    create_kind_directories(with_trailing_separator(PathToDataFiles.text()) + "PxFile3");
    create_kind_directories(with_trailing_separator(PathToMSPxFiles.text()) + "PxFile3");
}

} // namespace corvane
