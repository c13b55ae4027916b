// Composite statistics data files made in code for the tests of the derived files: rows of 68 fields
// whose every field can be set, and a window object with data, list and MetaStock directories.
#pragma once

#include "records/composite_row.h"
#include "tests/support/fixture.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace corvane::test {

// The heading line: the column names, "RowDateText" for column 3.
inline std::string composite_heading() {
    std::string heading;
    for (int column = 1; column <= kCompositeColumns; ++column) {
        if (column > 1) heading += ',';
        heading += column == 3 ? std::string("RowDateText") : std::string(column_name(column));
    }
    return heading;
}

// One row: period code, date 202401dd and its text 01/dd/2024, and in every further column the
// number day * 1000 + column; real columns carry a half (".5") so that their form shows.
struct CompositeLine {
    std::array<std::string, kCompositeColumns> fields;
    explicit CompositeLine(int day, const std::string& period = "D") {
        char date[16], text[16];
        std::snprintf(date, sizeof date, "202401%02d", day);
        std::snprintf(text, sizeof text, "01/%02d/2024", day);
        fields[0] = period;
        fields[1] = date;
        fields[2] = text;
        for (int column = 4; column <= kCompositeColumns; ++column) {
            std::string value = std::to_string(day * 1000 + column);
            if (column_type(column) == ColumnType::Real) value += ".5";
            fields[static_cast<std::size_t>(column - 1)] = value;
        }
    }
    CompositeLine& set(const std::string& name, const std::string& value) {
        fields[static_cast<std::size_t>(column_number(name) - 1)] = value;
        return *this;
    }
    CompositeLine& set(int column, const std::string& value) {
        fields[static_cast<std::size_t>(column - 1)] = value;
        return *this;
    }
    std::string text() const {
        std::string line;
        for (std::size_t i = 0; i < fields.size(); ++i)
            line += (i ? "," : "") + fields[i];
        return line;
    }
};

// A data file: the heading and the rows, each line ended by CR LF.
inline void write_composite_file(const std::string& path, const std::vector<CompositeLine>& rows) {
    std::vector<std::string> lines{composite_heading()};
    for (const CompositeLine& row : rows)
        lines.push_back(row.text());
    write_file(path, lines);
}

// The window object of the derived-file tests: data directory ROOT/CSVFiles/, list directory
// ROOT/Lists/, MetaStock directory ROOT/MS/, logging on, vendor eSignal, period Daily.
struct DerivedFilesFixture : FormFixture {
    Form1& f;
    DerivedFilesFixture() : f(*form) {
        f.ProgramDirectory = install.program_dir();
        f.PathToDataFiles.set_text(data_dir());
        f.PathToLists.set_text(list_dir());
        f.PathToMSPxFiles.set_text(ms_dir());
        for (const char* d : {"CSVFiles", "Lists", "MS"})
            std::filesystem::create_directories(install.root() + d);
        f.GenerateLogFile.set_value(1);
        f.VendoreSignal.set_value(true);
        f.PeriodName = "Daily";
    }
    std::string data_dir() const { return install.root() + "CSVFiles" + kSep; }
    std::string list_dir() const { return install.root() + "Lists" + kSep; }
    std::string ms_dir() const { return install.root() + "MS" + kSep; }

    // The log's lines, each as context & " - " & message (the time of day cut off).
    std::vector<std::string> log_entries() const {
        std::vector<std::string> entries;
        if (!std::filesystem::exists(f.LogFilePath())) return entries;
        for (const std::string& line : read_lines(f.LogFilePath())) {
            std::size_t cut = line.find(" - ");
            if (cut != std::string::npos) entries.push_back(line.substr(cut + 3));
        }
        return entries;
    }
    // The log entries whose message begins with the text.
    std::vector<std::string> log_starting(const std::string& text) const {
        std::vector<std::string> found;
        for (const std::string& entry : log_entries()) {
            std::size_t cut = entry.find(" - ");
            if (cut != std::string::npos && entry.compare(cut + 3, text.size(), text) == 0)
                found.push_back(entry);
        }
        return found;
    }
};

// The names of the regular files in the directory, sorted; empty for a missing directory.
inline std::vector<std::string> files_in(const std::string& directory) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(directory, ec))
        if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace corvane::test
