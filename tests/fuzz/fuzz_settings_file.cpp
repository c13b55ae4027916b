// Fuzz target: the settings file reader (Form1::LoadINI) with every control reaction it runs, and
// the real libsodium password protection (its key kept in the fuzz scratch directory).
#include "platform/sodium/sodium_secret_protector.h"
#include "tests/fuzz/form_fuzz_fixture.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace corvane;
    if (!fuzz::stays_in_installation(data, size)) return -1;
    test::FormFixture& f = fuzz::form_fixture();
    static SodiumSecretProtector sodium(fuzz::scratch_directory() + "key");
    static Platform platform{f.tp.dialogs, f.tp.events,    f.tp.clock, f.tp.formats, sodium,
                             f.tp.http,    f.tp.processes, f.tp.urls,  f.tp.ending,  f.tp.console, f.tp.lock};
    static Form1* form = new Form1(platform, f.install.program_dir()); // kept until the process ends
    fuzz::write_input(f.install.program_dir() + "Feedlet.ini", data, size);
    try {
        form->LoadINI();
    } catch (const AppError&) {
        // The caller's step guard logs it; the reader may raise the program's own errors only.
    }
    fuzz::forget_recordings();
    return 0;
}
