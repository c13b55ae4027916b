// The log file: the settings snapshot and one line per step while logging is switched on.
#include "form/form1.h"

#include "base/number_text.h"

namespace corvane {

void Form1::WriteLog(const std::string& message, const std::string& context) {
    if (GenerateLogFile.value() != 1) return;
    // Symbols, names and messages in a line may come from the data server: one line stays one line.
    std::string line = with_controls_escaped(platform.formats.time_of_day(platform.clock.now()) + " - " +
                                             context + " - " + message);
    try {
        append_line(LogFilePath(), line);
    } catch (const AppError&) {
        // A log that cannot be written never stops the program or a run.
    }
}

void Form1::LogSettings() {
    auto flag = [](const CheckBox& box) { return NumberText(box.value()); };
    auto option = [](const OptionButton& button) { return std::string(button.value() ? "True" : "False"); };
    try {
        AtomicTextFile log(LogFilePath());
        log.write_line(platform.formats.short_date(platform.clock.now()));
        log.write_line("");
        log.write_line("ProgramDirectory:  " + ProgramDirectory);
        log.write_line("PathToDataFiles.Text:  :" + PathToDataFiles.text());
        log.write_line("PathToLists.Text:  " + PathToLists.text());
        log.write_line("ImplementSpecialFunctions.Value:  " + flag(ImplementSpecialFunctions));
        log.write_line("MakeMetaStockPxFiles.Value:  " + flag(MakeMetaStockPxFiles));
        log.write_line("PathToMSPxFiles.Text:  " + PathToMSPxFiles.text());
        log.write_line("UserName.Text:  " + UserName.text());
        // The password itself never reaches the log: only whether one is entered.
        log.write_line(std::string("Password.Text:  ") + (Password.text().empty() ? "" : "********"));
        log.write_line("RetryNumber.Text:  " + RetryNumber.text());
        log.write_line("DownloadCompleteMessageYes.Value:  " + option(DownloadCompleteMessageYes));
        log.write_line("DownloadCompleteMessageNo.Value:  " + option(DownloadCompleteMessageNo));
        log.write_line("SystemMessagesYes.Value:  " + option(SystemMessagesYes));
        log.write_line("SystemMessagesNo.Value:  " + option(SystemMessagesNo));
        log.write_line("");
        log.commit();
    } catch (const AppError&) {
        // Dropped, like any log line that cannot be written.
    }
}

void Form1::GenerateLogFile_Click() { LogSettings(); }

} // namespace corvane
