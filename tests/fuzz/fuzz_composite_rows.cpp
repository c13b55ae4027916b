// Fuzz target: the composite row reader over a data file, as the single statistic files and the
// price files read it: the heading skipped, then rows of 68 typed fields to the end.
#include "base/app_error.h"
#include "records/composite_row.h"
#include "tests/fuzz/fuzz_input.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace corvane;
    const std::string path = fuzz::scratch_directory() + "composite.csv";
    fuzz::write_input(path, data, size);
    std::size_t rows = 0;
    try {
        CompositeRowReader reader(path);
        reader.skip_heading();
        CompositeStatsRow row;
        while (!reader.at_end()) {
            reader.read_row(row);
            // Every row takes at least 68 bytes of separators: no row comes out of nothing.
            if (++rows * 68 > size + 68) std::abort();
        }
    } catch (const AppError& e) {
        // Only the reader's own errors: input past the end, a field that does not convert, a
        // number out of range.
        if (e.number() != err::InputPastEnd && e.number() != err::TypeMismatch && e.number() != err::Overflow)
            std::abort();
    }
    return 0;
}
