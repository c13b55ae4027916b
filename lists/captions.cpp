// The captions, sizes and states of the Download File Settings tab that follow the loaded list.
#include "form/form1.h"

#include "base/number_text.h"

namespace corvane {

void Form1::ChangeCaptionsOnButtons() {
    WriteLog("ChangeCaptionsOnButtons", PeriodName);
    SelectDataSet();
    std::int16_t count = 0;
    try {
        count = CalculateMaxCounter(MasterFileName);
    } catch (const AppError& e) {
        // A list file that cannot be counted (not saved yet, damaged, or more data files than the
        // program's 16-bit count holds) shows 0 files; the list action itself goes on.
        WriteLog("ChangeCaptionsOnButtons Error Number " + NumberText(e.number()) + " - " + e.description(),
                 PeriodName);
        count = 0;
    }
    // A list file shorter than its five header records counts below zero; it holds no data files.
    // Nor does a list whose file could not be read: it shows empty.
    if (count < 0 || LoadedListDamaged) count = 0;
    std::string list_type = DownLoadType();
    std::string files = NumberText(count) + " Datafile(s) On " + list_type;
    DownloadProgressFrame.set_caption("Update Progress");
    Frame2.set_caption("Start Download");
    CheckBox* periods[] = {&DailyInterval, &WeeklyInterval, &MonthlyInterval, &QuarterlyInterval};
    double number = leading_number(ListNumber);
    if (number <= 5) {
        DownLoadButton.set_caption("Update" + files + " Now");
        MoveAllToDownloadList.set_visible(true);
        LoadDownloadFile.set_visible(true);
        ClearList.set_visible(true);
        SaveDownloadList.set_caption("Save " + list_type + " Now");
        SaveDownloadList.set_size(2535, 255);
        for (CheckBox* period : periods) period->set_enabled(true);
    } else {
        MoveAllToDownloadList.set_visible(false);
        LoadDownloadFile.set_visible(false);
        ClearList.set_visible(false);
        SaveDownloadList.set_caption("Save " + list_type + " Download Settings");
        SaveDownloadList.set_size(5175, 615);
        for (CheckBox* period : periods) period->set_enabled(false);
        bool force_full =
            (number == 6 && AllDailyForceFull.checked()) || (number == 7 && AllPeriodsForceFull.checked());
        DownLoadButton.set_caption(force_full ? "Force a Full Download On" + files + " List"
                                              : "Update" + files + " Now");
    }
    MoveAllToDownloadList.set_caption("Move All To " + list_type);
    LoadDownloadFile.set_caption("Restore " + list_type);
    ClearList.set_caption("Clear " + list_type);
}

} // namespace corvane
