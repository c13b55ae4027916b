// The run history: one record per download run in "RunHistory.csv" of the program directory, and
// the failure lines of the last runs in "RunHistory/", one file per run named after its start.
#pragma once

#include "platform/platform.h"

#include <string>
#include <vector>

namespace corvane {

struct RunRecord {
    std::string start;     // ISO 8601 local time with its offset, 2026-12-18T21:05:07+01:00
    int list = 0;          // the list number, 1 to 7
    std::string list_name; // as the summary line names it
    std::string periods;   // the periods run, blank-separated ("Daily Weekly")
    int updated = 0;
    int failed = 0;
    double elapsed_seconds = 0;
    int status = 0; // the exit status of an unattended run (the same number for a window run)
};

constexpr const char* kRunHistoryHeading = "Start,List,ListName,Periods,Updated,Failed,ElapsedSeconds,Status";
constexpr std::size_t kRunHistoryRecordsKept = 1000;
constexpr std::size_t kRunHistoryFailureFilesKept = 50;

// The time as ISO 8601 with its offset from UTC.
std::string iso8601_local(const DateTime& t);
// The name of a run's failure file: its start with the time's colons left out
// (2026-12-18T210507+0100.txt), so that names sort as the starts do.
std::string failure_file_name(const std::string& start);

// The records of the file, oldest first; nothing for a missing file. Lines that are no record
// (a damaged line) are passed over.
std::vector<RunRecord> read_run_history(const std::string& path);

// Adds the record to the history file and writes the run's lines (its summary line first, then its
// failure lines) into its failure file in the directory; keeps the last records and failure files.
// Writers of one installation take turns. Raises AppError when the history cannot be written.
void add_run_record(const std::string& history_file, const std::string& failure_directory,
                    const RunRecord& record, const std::vector<std::string>& lines);

// The lines of a run's failure file (its summary line first); empty when there is none.
std::vector<std::string> read_failure_lines(const std::string& failure_directory, const std::string& start);

// In a run's lines, opens the log's own lines of its failures (routine names, error numbers): the
// lines before it say the run's outcome in plain words, those after it (up to the empty line before
// the next run's lines) are kept for a reader of the log.
constexpr const char* kLogLinesHeading = "Log lines of the failures:";
// The lines the window shows of a failure file: each run's lines before its log lines.
std::vector<std::string> plain_run_lines(const std::vector<std::string>& lines);

} // namespace corvane
