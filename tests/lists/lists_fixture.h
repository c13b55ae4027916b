// A window object set up as after start-up for the list tests: installation directories, a list
// directory, a login that lets the settings be saved, and helpers for master and list files.
#pragma once

#include "tests/support/fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace corvane::test {

class ListsTest : public ::testing::Test {
protected:
    ListsTest() : form(*fx.form) {
        form.RootDirectory = fx.install.root();
        form.ProgramDirectory = fx.install.program_dir();
        form.PeriodName = "Not Set";
        std::filesystem::create_directories(lists_dir());
        form.PathToLists.set_text(lists_dir());
        form.UserName.set_text("subscriber");
        form.Password.set_text("s3cret");
    }

    std::string lists_dir() const { return fx.install.path("Lists") + kSep; }
    std::string list_file(int number) const { return lists_dir() + "Download" + std::to_string(number) + ".csv"; }
    std::string settings_file() const { return form.ProgramDirectory + "Feedlet.ini"; }
    std::string log_file() const { return form.ProgramDirectory + "LogFile.txt"; }

    // The master file of the standard data set.
    void write_master(const std::vector<std::string>& lines, const std::string& name = "Masterfile2.csv") {
        write_file(fx.install.path(name), lines);
    }
    void write_list(int number, const std::vector<std::string>& lines) { write_file(list_file(number), lines); }

    const std::vector<RecordedBox>& boxes() const { return fx.tp.dialogs.boxes; }
    std::vector<std::string> box_texts() const {
        std::vector<std::string> texts;
        for (const RecordedBox& box : boxes()) texts.push_back(box.text);
        return texts;
    }
    // Every box shown was a plain OK box with the program's title.
    void expect_plain_boxes() const {
        for (const RecordedBox& box : boxes()) {
            EXPECT_EQ(box.title, "CorvaneSync") << box.text;
            EXPECT_EQ(box.buttons, Buttons::OK) << box.text;
            EXPECT_EQ(box.icon, Icon::None) << box.text;
        }
    }

    void start_logging() { form.GenerateLogFile.set_value(1); }
    // The messages of the log lines with the given context (a line is time - context - message).
    std::vector<std::string> logged(const std::string& context = "") const {
        std::vector<std::string> messages;
        if (!std::filesystem::exists(log_file())) return messages;
        std::string marker = " - " + context + " - ";
        for (const std::string& line : read_lines(log_file())) {
            std::size_t at = line.find(marker);
            if (at != std::string::npos && line.find(" - ") == at) messages.push_back(line.substr(at + marker.size()));
        }
        return messages;
    }
    int count_logged(const std::string& message, const std::string& context = "") const {
        auto messages = logged(context);
        return static_cast<int>(std::count(messages.begin(), messages.end(), message));
    }

    FormFixture fx;
    Form1& form;
};

} // namespace corvane::test
