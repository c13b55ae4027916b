// The statistic selection and file options: the choice lists filled at start, Select All and Clear
// All, and the statistic directories made whenever a statistic box changes state.
#include "form/form1.h"

#include "base/number_text.h"
#include "base/utf8_path.h"

#include <filesystem>
#include <vector>

namespace corvane {

namespace {

// Creates one directory; one that exists already or cannot be made is passed over.
void create_directory_quietly(const std::string& directory) {
    std::error_code ec;
    std::filesystem::create_directory(path_of(directory), ec);
}

} // namespace

std::vector<CheckBox*> Form1::StatisticBoxes() {
    return {
#define STATISTIC(Name) &Name,
#include "records/statistics.def"
#undef STATISTIC
    };
}

void Form1::FillStatisticChoices() {
    WriteLog("FillStatisticChoices", PeriodName);
    ComboBox* const selectors[] = {&Stat1File1, &Stat2File1, &Stat3File1, &Stat4File1, &Stat5File1,
                                   &Stat6File1, &Stat1File2, &Stat2File2, &Stat3File2, &Stat4File2,
                                   &Stat5File2, &Stat6File2, &Stat1File3, &Stat2File3, &Stat3File3,
                                   &Stat4File3, &Stat5File3, &Stat6File3};
    // The names are read whole before any selector gets one, so that a file that cannot be read
    // leaves every selector without choices.
    std::vector<std::string> names;
    try {
        FieldReader file(ListDirectory() + "Stats.csv");
        while (!file.at_end())
            names.push_back(file.read_field());
    } catch (const AppError& e) {
        names.clear();
        WriteLog("FillStatisticChoices Error # " + NumberText(e.number()) + " - " + e.description(),
                 PeriodName);
    }
    for (ComboBox* selector : selectors) {
        selector->clear_items();
        for (const std::string& name : names)
            selector->add_item(name);
    }
    MaxFilenameLength.clear_items();
    for (const char* choice : {"Use Issue Symbol", "Use Issue Symbol - Statistic Name",
                               "Limit to 8 Characters", "Limit to 9 Characters", "Limit to 10 Characters",
                               "Limit to 11 Characters", "Limit to 12 Characters", "Limit to 13 Characters",
                               "Limit to 14 Characters", "Limit to 15 Characters"})
        MaxFilenameLength.add_item(choice);
    ReplaceZeroValues.clear_items();
    for (const char* choice : {"0", "0.0000001", "0.000001", "0.00001", "-1"})
        ReplaceZeroValues.add_item(choice);
}

void Form1::PrepareStatisticDirectories(const std::string& statistic) {
    const std::string data = with_trailing_separator(PathToDataFiles.text());
    const char* const periods[] = {"Daily", "Weekly", "Monthly", "Quarterly"};
    if (StatPeriodFileName.value()) {
        create_directory_quietly(data + statistic);
        for (const char* period : periods)
            create_directory_quietly(data + statistic + kSep + period);
    } else if (PeriodStatFilename.value()) {
        for (const char* period : periods)
            create_directory_quietly(data + period);
        for (const char* period : periods)
            create_directory_quietly(data + period + kSep + statistic);
    }
}

void Form1::SelectAllStatFiles_Click() {
    WriteLog("SelectAllStatFiles_Click", PeriodName);
    for (CheckBox* box : StatisticBoxes())
        box->set_value(1);
}

void Form1::ClearAllStatFiles_Click() {
    WriteLog("ClearAllStatFiles_Click", PeriodName);
    for (CheckBox* box : StatisticBoxes())
        box->set_value(0);
}

} // namespace corvane
