// A second process for the platform file tests: tries a lock and says by its exit status whether
// it was had. lock_probe file|directory PATH exclusive|shared
// Exit status: 0 when the lock was had, 1 when another holder keeps it, 2 on any other failure.
#include "platform/files.h"
#include "platform/environment.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    corvane::Utf8Arguments utf8_arguments(argc, argv);
    argv = utf8_arguments.argv();
    using namespace corvane::files;
    if (argc != 4) {
        std::fprintf(stderr, "usage: lock_probe file|directory PATH exclusive|shared\n");
        return 2;
    }
    const std::string kind = argv[1], path = argv[2];
    const LockMode mode = std::string(argv[3]) == "shared" ? LockMode::Shared : LockMode::Exclusive;
    Error error;
    FileLock file_lock;
    Directory directory;
    bool opened = false, locked = false;
    if (kind == "file") {
        opened = file_lock.open(path, error);
        locked = opened && file_lock.try_lock(mode, error);
    } else {
        opened = directory.open(path, error);
        locked = opened && directory.try_lock(mode, error);
    }
    if (locked) return 0;
    if (opened && error.kind == Error::Kind::Held) return 1;
    std::fprintf(stderr, "lock_probe: %s: %s\n", path.c_str(), error.reason.c_str());
    return 2;
}
