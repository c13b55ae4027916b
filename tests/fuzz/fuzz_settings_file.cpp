// Fuzz target: the settings file reader (Form1::LoadINI) with every control reaction it runs.
#include "tests/fuzz/form_fuzz_fixture.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace corvane;
    if (!fuzz::stays_in_installation(data, size)) return -1;
    test::FormFixture& f = fuzz::form_fixture();
    fuzz::write_input(f.install.program_dir() + "Feedlet.ini", data, size);
    try {
        f.form->LoadINI();
    } catch (const AppError&) {
        // The caller's step guard logs it; the reader may raise the program's own errors only.
    }
    fuzz::forget_recordings();
    return 0;
}
