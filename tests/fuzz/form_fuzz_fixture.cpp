// The window object shared by the fuzz targets of the program's readers.
#include "tests/fuzz/form_fuzz_fixture.h"

#include <string_view>

namespace corvane::fuzz {

test::FormFixture& form_fixture() {
    static test::FormFixture* fixture = new test::FormFixture; // kept until the process ends
    return *fixture;
}

void forget_recordings() {
    test::TestPlatform& tp = form_fixture().tp;
    tp.dialogs.boxes.clear();
    tp.dialogs.directory_requests.clear();
    tp.urls.opened.clear();
    tp.processes.started.clear();
}

bool stays_in_installation(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (text.find("..") != std::string_view::npos || text.find('~') != std::string_view::npos) return false;
    // A value that begins with the separator, after its key's comma and any blanks or quotes.
    for (std::size_t comma = text.find(','); comma != std::string_view::npos;
         comma = text.find(',', comma + 1)) {
        std::size_t i = comma + 1;
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '"'))
            ++i;
        if (i < text.size() && text[i] == '/') return false;
    }
    return true;
}

} // namespace corvane::fuzz
