// Complete: the last program of every converter batch. It reports the batch's end by writing "1"
// into the marker file: the path given as its argument, or "Complete.txt" in the current directory.
#include "base/version.h"

#include <cstdio>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--version") {
        std::printf("Complete (CorvaneSync) %s\n", corvane::kVersion);
        return 0;
    }
    const std::string marker = argc > 1 ? argv[1] : "Complete.txt";
    // Written beside the marker and renamed over it, so that the waiting program never reads half a file.
    std::string temp = marker + ".tmp-XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) return 1;
    bool ok = ::write(fd, "1\r\n", 3) == 3;
    ok = ::close(fd) == 0 && ok;
    if (!ok || std::rename(temp.c_str(), marker.c_str()) != 0) {
        ::unlink(temp.c_str());
        return 1;
    }
    return 0;
}
