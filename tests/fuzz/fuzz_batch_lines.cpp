// Fuzz target: the converter batch line reader.
#include "platform/common/batch_lines.h"

#include <cstdlib>
#include <string_view>

// Feeds one arbitrary line to the word splitter and then to the command parser, and aborts when
// their results disagree with each other or with the length of the input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace corvane;
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    auto words = split_batch_words(line);
    if (words) {
        std::size_t letters = 0;
        for (const std::string& w : *words)
            letters += w.size();
        if (letters > size) std::abort();
    }
    auto command = parse_batch_line(line);
    if (command) {
        // A line accepted as a command must also have split into words, so a command without them
        // is a contradiction.
        if (!words) std::abort();
        if (command->program == "PxFiles") {
            if (command->arguments.size() != 6) std::abort();
        } else if (command->program != "Complete" || !command->arguments.empty()) {
            std::abort();
        }
    }
    return 0;
}
