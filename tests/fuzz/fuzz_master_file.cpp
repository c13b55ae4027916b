// Fuzz target: the master file reader (LoadMasterfile) that fills the left list.
#include "tests/fuzz/form_fuzz_fixture.h"
#include "tests/fuzz/fuzz_input.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace corvane;
    test::FormFixture& f = fuzz::form_fixture();
    f.form->MasterFileName = "Masterfile2.csv";
    fuzz::write_input(f.form->RootDirectory + f.form->MasterFileName, data, size);
    f.form->LoadMasterfile(); // handles its own errors: nothing may escape
    for (const std::string& item : f.form->List5.items())
        if (item.find(',') == std::string::npos) std::abort();
    if (f.form->List5.items().size() > size / 2 + 1) std::abort();
    fuzz::forget_recordings();
    return 0;
}
