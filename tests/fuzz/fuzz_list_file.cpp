// Fuzz target: the download list file reader (LoadDownloadFile_Click), for a user list and for a
// fixed list, whose items are read as whole lines.
#include "tests/fuzz/form_fuzz_fixture.h"
#include "tests/fuzz/fuzz_input.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace corvane;
    test::FormFixture& f = fuzz::form_fixture();
    for (const char* number : {"2", "7"}) {
        f.form->ListNumber = number;
        fuzz::write_input(f.form->ListFileName(), data, size);
        try {
            f.form->LoadDownloadFile_Click();
        } catch (const AppError&) {
        }
        // Every item came from the file.
        if (f.form->List6.items().size() > size) std::abort();
    }
    fuzz::forget_recordings();
    return 0;
}
