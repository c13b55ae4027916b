// Fuzz target: the comma-separated field reader, read field by field, line by line and mixed (the
// first byte chooses), as the list, settings, master and data file readers use it.
#include "base/app_error.h"
#include "files/text_files.h"
#include "tests/fuzz/fuzz_input.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace corvane;
    if (size == 0) return 0;
    const std::string path = fuzz::scratch_directory() + "fields.csv";
    const int mode = data[0] % 3;
    fuzz::write_input(path, data + 1, size - 1);
    std::size_t consumed = 0;
    try {
        FieldReader reader(path);
        for (int step = 0; !reader.at_end(); ++step) {
            const bool line = mode == 1 || (mode == 2 && step % 3 == 2);
            std::string piece = line ? reader.read_line() : reader.read_field();
            // Nothing read is longer than the input, and every read moves on.
            if (piece.size() > size) std::abort();
            if (++consumed > size) std::abort();
        }
        // Reading past the end raises the program's error, never anything else.
        reader.read_field();
        std::abort();
    } catch (const AppError& e) {
        if (e.number() != err::InputPastEnd) std::abort();
    }
    return 0;
}
