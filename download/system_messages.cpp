// The end of a download run: the converter batches run one at a time and awaited through the
// marker file, the service's system message, and the completion pop-up.
#include "form/form1.h"

#include "base/number_text.h"
#include "download/run_step.h"


namespace corvane {

namespace {

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The number at the start of the marker file; 0 for an empty file. A file that cannot be read raises.
long read_marker(const std::string& path) {
    FieldReader marker(path);
    if (marker.at_end()) return 0;
    return static_cast<long>(leading_number(marker.read_field()));
}

} // namespace

std::string Form1::GetSystemMessageFileName() const {
    return std::string(1, kSep) + "CVCSV_System.txt";
}

void Form1::RetrieveSystemMessages(const std::string& elapsed) {
    const std::string file_name = GetSystemMessageFileName();
    WriteLog("Retrieve system messages", PeriodName);
    std::string kind, address, text;

    if (SystemMessagesYes.value()) {
        const std::string path = PathToDataFiles.text() + "Base" + file_name;
        // The file exists even when its fetch failed; it then reads as empty.
        touch_file(path);
        {
            FieldReader file(path);
            if (!file.at_end()) kind = trim(file.read_line());
            if (!file.at_end()) address = trim(file.read_line());
            while (!file.at_end()) {
                std::string line = trim(file.read_line());
                if (line == "exit") break;
                text += "\r" + line;
            }
        }
        text += " \r";
        text = replace_all(text, "CorvaneSync 4", "CorvaneSync 5");
        if (kind == "-1") {
            kind.clear();
            address.clear();
            text.clear();
        }
    }

    if (DownloadCompleteMessageYes.value()) {
        DateTime now = platform.clock.now();
        std::string completion = text + "Update for " + DownLoadType() + " completed on " + "\r" +
                                 platform.formats.short_date(now) + " at " +
                                 platform.formats.time_of_day(now) + "\r" + "Elapsed Time = " + elapsed;
        for (const std::string& detail : CompletionDetails()) completion += "\r" + detail;
        for (const std::string& reason : FailureReasonLines()) completion += "\r" + reason;
        if (!LaggingIssuesLine().empty()) completion += "\r" + LaggingIssuesLine();
        if (kind == "1") {
            completion += "\r\rDo you want to go to the web site now?\r";
            if (DeferringBoxes())
                BoxesAfterRun.push_back(
                    {completion, "CorvaneSync System Message", Buttons::YesNo, Icon::Exclamation, address});
            else if (MsgBox(completion, Buttons::YesNo, Icon::Exclamation, "CorvaneSync System Message") ==
                     Answer::Yes)
                GoToURL(address);
        } else {
            MsgBox(completion, Buttons::OK, Outcome.FilesFailed > 0 ? Icon::Exclamation : Icon::Information,
                   "CorvaneSync Download Complete");
        }
    } else if (kind == "0") {
        MsgBox(text, Buttons::OK, Icon::None);
    } else if (kind == "1") {
        if (DeferringBoxes())
            BoxesAfterRun.push_back({text, "CorvaneSync", Buttons::YesNo, Icon::None, address});
        else if (MsgBox(text, Buttons::YesNo, Icon::None) == Answer::Yes)
            GoToURL(address);
    }

    WriteLog("Retrieve system messages - Complete!", PeriodName);
}

void Form1::RunConverterBatches() {
    write_lines_atomically(ListDirectory() + "Complete.txt", {"0"});
    struct Kind {
        CheckBox& box;
        const char* caption;
        const char* label;
        const char* batch;
    };
    const Kind kinds[] = {
        {OHLCVV, "Generating Metastock Price Files ... (Started at ",
         "Now generating MetaStock Format Price Files", "MakePxFiles.bat"},
        {EqWtOHLCVV, "Generating Equal Weight Price Files ... (Started at ",
         "Now generating Equal Weight Price Files", "MakeEqWtPxFiles.bat"},
        {UserDefFile1, "Generating Custom Price Files 1 ... (Started at ",
         "Now generating Custom Price Files 1", "MakeFile1PxFiles.bat"},
        {UserDefFile2, "Generating Custom Price Files 2 ... (Started at ",
         "Now generating Custom Price Files 2", "MakeFile2PxFiles.bat"},
        {UserDefFile3, "Generating Custom Price Files 3 ... (Started at ",
         "Now generating Custom Price Files 3", "MakeFile3PxFiles.bat"},
    };
    // Each statement is one of the run's: an error is logged and the run goes on with the next one.
    auto step = [this](const std::function<void()>& statement) { run_step(*this, statement); };
    for (const Kind& kind : kinds) {
        if (!kind.box.checked() || DoNotMakeMetaStockFormat.checked()) continue;
        const std::string batch = ListDirectory() + kind.batch;
        step([&] {
            DownLoadButton.set_caption(kind.caption + platform.formats.time_of_day(RunStartTime) + ")");
            Label13.set_caption(kind.label);
        });
        step([&] { append_line(batch, "Call Complete.exe"); });
        ConverterBatch.reset();
        const std::string& programs = ProgramsDirectory.empty() ? ProgramDirectory : ProgramsDirectory;
        step([&] { ConverterBatch = platform.processes.start_batch(batch, programs); });
        step([&] { WaitForConverter(); });
        step([&] { ReportConverterOutcome(); });
    }
}

void Form1::ReportConverterOutcome() {
    if (!ConverterBatch) return;
    for (const BatchLineOutcome& line : platform.processes.batch_lines(*ConverterBatch)) {
        if (line.program != "PxFiles" || (line.finished && line.status == 0)) continue;
        // The converter line's price file and MetaStock directory: -f <file> -r fileReplace -o <directory>.
        const std::string file = line.arguments.size() > 1 ? line.arguments[1] : std::string();
        const std::string directory = line.arguments.size() > 5 ? line.arguments[5] : std::string();
        std::string message;
        if (!line.finished)
            message = "PxFiles - not converted: the batch ended before this line finished";
        else
            message = "PxFiles Error # " + NumberText(line.status) + " - " +
                      (line.message.empty() ? std::string("the converter gave no message") : line.message);
        RecordFailure(message + " - " + file + " - " + directory, PeriodName, FailureKind::Conversion);
    }
}

void Form1::WaitForConverter() {
    const std::string marker = ListDirectory() + "Complete.txt";
    const double start = platform.clock.monotonic_seconds();
    for (;;) {
        // Whether the batch has ended is taken before the marker is read, so that a marker written
        // just before the end is never missed.
        bool batch_ended = !ConverterBatch || !platform.processes.is_running(*ConverterBatch);
        if (read_marker(marker) != 0) {
            write_lines_atomically(marker, {"0"});
            return;
        }
        if (batch_ended) {
            WriteLog(
                "WaitForConverter - the batch ended without reporting its end; going on with the next batch",
                PeriodName);
            return;
        }
        if (platform.clock.monotonic_seconds() - start >= ConverterTimeLimitSeconds) {
            WriteLog("WaitForConverter - no end reported after" + NumberText(ConverterTimeLimitSeconds) +
                         " seconds; going on with the next batch",
                     PeriodName);
            // The batch and all it started end here, so that the next batch's converter never
            // writes at the same time as this one's.
            if (ConverterBatch) platform.processes.end_batch(*ConverterBatch);
            return;
        }
        PauseSeconds(0.25);
    }
}

} // namespace corvane
