// The settings that the settings file carries: key, control and kind, in the order they are written.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// Lists what the settings file carries and gives each entry the kind that decides how its text and
// its control are converted into each other. WriteSettingsFile walks kSettings from first to last,
// while LoadINI looks up each line's key with find_setting and so takes lines in any order. A Flag
// lives in a check box, a Choice in an option button, and Text, Directory and Secret in text
// boxes, the last protected before it is written. A new kind needs a case in ReadSettingValue,
// SettingFileValue and ChangeSetting.
enum class SettingKind { Flag, Choice, Text, Directory, Secret };

// Key and control are separate because they can differ: "Plus" is kept in PaidSubscriptionPlus and
// "AllUS" in PaidAllUS. Both views point at string literals, which live as long as the program.
struct SettingDefinition {
    // The text before the comma in the file. It must hold no comma and no blanks around it, since
    // LoadINI cuts at the first comma and trims. Renaming a key makes LoadINI pass over the line
    // saved under the old one.
    std::string_view key;
    // Must name a control of the class that belongs to the kind: the pointer from find_control is
    // cast without a check.
    std::string_view control;
    SettingKind kind;
};

// The size is part of the type: an entry too many does not compile, and one too few leaves a blank
// entry at the end that would be written as a line of its own. Change the number together with the
// list.
inline constexpr std::array<SettingDefinition, 90> kSettings = {{
    {"Plus", "PaidSubscriptionPlus", SettingKind::Flag},
    {"AllUS", "PaidAllUS", SettingKind::Flag},
    {"PathToDataFiles", "PathToDataFiles", SettingKind::Directory},
    {"PathToLists", "PathToLists", SettingKind::Directory},
    {"ImplementSpecialFunctions", "ImplementSpecialFunctions", SettingKind::Flag},
    {"PathToMSPxFiles", "PathToMSPxFiles", SettingKind::Directory},
    {"UserName", "UserName", SettingKind::Text},
    {"Password", "Password", SettingKind::Secret},
    {"RetryNumber", "RetryNumber", SettingKind::Text},
    {"DownloadCompleteMessageYes", "DownloadCompleteMessageYes", SettingKind::Choice},
    {"DownloadCompleteMessageNo", "DownloadCompleteMessageNo", SettingKind::Choice},
    {"SystemMessagesYes", "SystemMessagesYes", SettingKind::Choice},
    {"SystemMessagesNo", "SystemMessagesNo", SettingKind::Choice},
    {"IPAddress", "IPAddress", SettingKind::Text},
    {"UpTrends", "UpTrends", SettingKind::Flag},
    {"NewUpTrends", "NewUpTrends", SettingKind::Flag},
    {"DownTrends", "DownTrends", SettingKind::Flag},
    {"NewDownTrends", "NewDownTrends", SettingKind::Flag},
    {"Advances", "Advances", SettingKind::Flag},
    {"Declines", "Declines", SettingKind::Flag},
    {"Unchanged", "Unchanged", SettingKind::Flag},
    {"Traded", "Traded", SettingKind::Flag},
    {"UpVolume", "UpVolume", SettingKind::Flag},
    {"DownVolume", "DownVolume", SettingKind::Flag},
    {"TotalVolume", "TotalVolume", SettingKind::Flag},
    {"NewHighs", "NewHighs", SettingKind::Flag},
    {"NewHighs1stDay", "NewHighs1stDay", SettingKind::Flag},
    {"NewLows", "NewLows", SettingKind::Flag},
    {"NewLows1stDay", "NewLows1stDay", SettingKind::Flag},
    {"QNewHighs", "QNewHighs", SettingKind::Flag},
    {"QNewHighs1stDay", "QNewHighs1stDay", SettingKind::Flag},
    {"QNewLows", "QNewLows", SettingKind::Flag},
    {"QNewLows1stDay", "QNewLows1stDay", SettingKind::Flag},
    {"Above200ma", "Above200ma", SettingKind::Flag},
    {"Below200ma", "Below200ma", SettingKind::Flag},
    {"Equal200ma", "Equal200ma", SettingKind::Flag},
    {"Above30ma", "Above30ma", SettingKind::Flag},
    {"Below30ma", "Below30ma", SettingKind::Flag},
    {"Equal30ma", "Equal30ma", SettingKind::Flag},
    {"Above18ma", "Above18ma", SettingKind::Flag},
    {"Below18ma", "Below18ma", SettingKind::Flag},
    {"Equal18ma", "Equal18ma", SettingKind::Flag},
    {"Above9ma", "Above9ma", SettingKind::Flag},
    {"Below9ma", "Below9ma", SettingKind::Flag},
    {"Equal9ma", "Equal9ma", SettingKind::Flag},
    {"Above4ma", "Above4ma", SettingKind::Flag},
    {"Below4ma", "Below4ma", SettingKind::Flag},
    {"Equal4ma", "Equal4ma", SettingKind::Flag},
    {"RunWithList1", "RunWithList1", SettingKind::Flag},
    {"RunWithList2", "RunWithList2", SettingKind::Flag},
    {"RunWithList3", "RunWithList3", SettingKind::Flag},
    {"RunWithList4", "RunWithList4", SettingKind::Flag},
    {"RunWithList5", "RunWithList5", SettingKind::Flag},
    {"RunWithAllDaily", "RunWithAllDaily", SettingKind::Flag},
    {"RunWithAllPeriods", "RunWithAllPeriods", SettingKind::Flag},
    {"StatPeriodFileName", "StatPeriodFileName", SettingKind::Choice},
    {"PeriodStatFilename", "PeriodStatFilename", SettingKind::Choice},
    {"MaxFilenameLength", "MaxFilenameLength", SettingKind::Text},
    {"MakeMetaStockPxFiles", "MakeMetaStockPxFiles", SettingKind::Flag},
    {"OHLCVV", "OHLCVV", SettingKind::Flag},
    {"EqWtOHLCVV", "EqWtOHLCVV", SettingKind::Flag},
    {"UserDefFile1", "UserDefFile1", SettingKind::Flag},
    {"UserDefFile2", "UserDefFile2", SettingKind::Flag},
    {"UserDefFile3", "UserDefFile3", SettingKind::Flag},
    {"DoNotMakeMetaStockFormat", "DoNotMakeMetaStockFormat", SettingKind::Flag},
    {"Stat1File1", "Stat1File1", SettingKind::Text},
    {"Stat2File1", "Stat2File1", SettingKind::Text},
    {"Stat3File1", "Stat3File1", SettingKind::Text},
    {"Stat4File1", "Stat4File1", SettingKind::Text},
    {"Stat5File1", "Stat5File1", SettingKind::Text},
    {"Stat6File1", "Stat6File1", SettingKind::Text},
    {"Stat1File2", "Stat1File2", SettingKind::Text},
    {"Stat2File2", "Stat2File2", SettingKind::Text},
    {"Stat3File2", "Stat3File2", SettingKind::Text},
    {"Stat4File2", "Stat4File2", SettingKind::Text},
    {"Stat5File2", "Stat5File2", SettingKind::Text},
    {"Stat6File2", "Stat6File2", SettingKind::Text},
    {"Stat1File3", "Stat1File3", SettingKind::Text},
    {"Stat2File3", "Stat2File3", SettingKind::Text},
    {"Stat3File3", "Stat3File3", SettingKind::Text},
    {"Stat4File3", "Stat4File3", SettingKind::Text},
    {"Stat5File3", "Stat5File3", SettingKind::Text},
    {"Stat6File3", "Stat6File3", SettingKind::Text},
    {"DateFormatYYYYMMDD", "DateFormatYYYYMMDD", SettingKind::Choice},
    {"DateFormatMMDDYYYY", "DateFormatMMDDYYYY", SettingKind::Choice},
    {"ReplaceZeroValues", "ReplaceZeroValues", SettingKind::Text},
    {"AllDailyForceFull", "AllDailyForceFull", SettingKind::Flag},
    {"AllPeriodsForceFull", "AllPeriodsForceFull", SettingKind::Flag},
    {"AutoCreateOneStatFiles", "AutoCreateOneStatFiles", SettingKind::Flag},
    {"ParallelTransfers", "ParallelTransfers", SettingKind::Text},
}};

// The setting of the key (matched exactly, letter case included); nullptr for a key the file has not.
inline const SettingDefinition* find_setting(std::string_view key) {
    // The first match wins, so keys must be unique. With a duplicate, both lines would be written
    // with the first entry's value, and the second control would be neither saved nor loaded.
    for (const SettingDefinition& setting : kSettings)
        if (setting.key == key) return &setting;
    // Callers must test for this: LoadINI ends up skipping the line, while ChangeSetting turns it
    // into a message.
    return nullptr;
}

// The values of the settings file by kind (settings/settings_file.cpp): a flag is the whole number 0
// or 1; a choice is "True" or "False" in any letter case, or a number (0 false); a directory value
// that names its place from a root is absolute, any other is relative to RootDirectory.
std::optional<int> decode_flag(const std::string& value);
// Any number other than 0 counts as true, so "-1" and "2" are true and "0.0" is false. An empty
// value or one with text after the number, such as "1x", gives nullopt.
std::optional<bool> decode_choice(const std::string& value);
// Looks at the text only, not at the disk. On Windows "C:Data" is not absolute, as no separator
// follows the colon. An empty path is not absolute either, so ReadSettingValue turns it into
// RootDirectory itself.
bool is_absolute_directory(const std::string& path);

} // namespace corvane
