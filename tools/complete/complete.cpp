// Complete: the last program of every converter batch. It reports the batch's end by writing "1"
// into the marker file: the path given as its argument, or "Complete.txt" in the current directory.
#include "base/version.h"
#include "platform/environment.h"
#include "platform/files.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    corvane::Utf8Arguments utf8_arguments(argc, argv);
    argv = utf8_arguments.argv();
    if (argc == 2 && std::string(argv[1]) == "--version") {
        std::printf("Complete (CorvaneSync) %s\n", corvane::kVersion);
        return 0;
    }
    const std::string marker = argc > 1 ? argv[1] : "Complete.txt";
    // Written beside the marker and renamed over it, so that the waiting program never reads half a file.
    corvane::files::NewFile file;
    corvane::files::Error error;
    if (!file.create(marker + ".tmp-", corvane::files::Permissions::Private, error)) return 1;
    if (!file.write("1\r\n", error) || !file.rename_over(marker, error)) return 1;
    return 0;
}
