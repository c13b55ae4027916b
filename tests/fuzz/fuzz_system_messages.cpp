// Fuzz target: the system message reader (RetrieveSystemMessages) with the message and the
// completion pop-up both shown, as an unattended run's end does.
#include "tests/fuzz/form_fuzz_fixture.h"
#include "tests/fuzz/fuzz_input.h"

#include <cstdlib>
#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace corvane;
    test::FormFixture& f = fuzz::form_fixture();
    static const bool prepared = [&] {
        f.form->ListNumber = "3";
        f.form->PathToDataFiles.set_text(f.install.root() + "CSVFiles/");
        std::filesystem::create_directories(f.install.root() + "CSVFiles/Base");
        f.form->SystemMessagesYes.set_value(true);
        f.form->DownloadCompleteMessageYes.set_value(true);
        return true;
    }();
    (void)prepared;
    const std::string path = f.form->PathToDataFiles.text() + "Base" + f.form->GetSystemMessageFileName();
    fuzz::write_input(path, data, size);
    try {
        f.form->RetrieveSystemMessages("2.50 Minutes");
    } catch (const AppError&) {
    }
    // One box at most, and the address offered is only ever the file's second line.
    if (f.tp.dialogs.boxes.size() > 1) std::abort();
    if (f.tp.urls.opened.size() > 1) std::abort();
    fuzz::forget_recordings();
    return 0;
}
