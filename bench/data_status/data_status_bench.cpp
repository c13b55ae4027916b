// Summarizes every .csv file of a directory as the Data Status page does (tails and row counts),
// and reads the tails alone, and prints the times: bench_data_status DIR.
#include "records/data_file_tail.h"
#include "records/data_status.h"

#include <chrono>
#include <cstdio>
#include <filesystem>

// Times four passes over the same list of files: the tails alone, a summary without row counts, a
// summary that fills a RowCounts object, and the same summary again with that object already
// filled. One start variable is set anew before each pass, so each figure covers its own pass. The
// printed caption and row total come from the last summary.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_data_status DIR\n");
        return 2;
    }
    // The list is built before the clock starts, so walking the directory is in none of the times.
    std::vector<corvane::DataFileRef> files;
    for (const auto& entry : std::filesystem::directory_iterator(argv[1]))
        if (entry.path().extension() == ".csv")
            files.push_back({"", entry.path().stem().string(), "Daily", entry.path().filename().string(),
                             entry.path().string()});
    using clock = std::chrono::steady_clock;
    auto seconds = [](clock::time_point since) {
        return std::chrono::duration<double>(clock::now() - since).count();
    };

    auto start = clock::now();
    long long dates = 0;
    // The comparison adds 1 for a file whose tail has a RowDate above 0 and 0 otherwise, so dates
    // counts files.
    for (const corvane::DataFileRef& file : files)
        dates += corvane::read_data_file_tail(file.path, false).row.RowDate() > 0;
    const double tails = seconds(start);

    start = clock::now();
    corvane::DataStatusSummary summary = corvane::summarize_data_files(files);
    const double page = seconds(start);

    // Must live across both of the next passes, since the second measures what the kept counts
    // save.
    corvane::RowCounts counts;
    start = clock::now();
    summary = corvane::summarize_data_files(files, &counts);
    const double whole = seconds(start);
    start = clock::now();
    summary = corvane::summarize_data_files(files, &counts);
    const double kept = seconds(start);
    long long rows = 0;
    for (const corvane::DataFileStatus& status : summary.files)
        rows += status.rows;
    std::printf("files %zu, with a last date %lld, rows %lld\n", files.size(), dates, rows);
    std::printf("last rows only: %.3f s\nsummary without row counts: %.3f s\n", tails, page);
    std::printf("summary counting every row: %.3f s\nsummary again, counts kept: %.3f s\n", whole, kept);
    std::printf("%s\n", corvane::data_status_caption(summary).c_str());
    return 0;
}
