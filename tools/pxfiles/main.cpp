// PxFiles: converts one price file into one security of a MetaStock data directory.
// Command line: PxFiles -f <price file> -r fileReplace -o <MetaStock directory>
#include "tools/pxfiles/metastock_directory.h"
#include "platform/environment.h"
#include "base/version.h"
#include "tools/pxfiles/price_file.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    corvane::Utf8Arguments utf8_arguments(argc, argv);
    argv = utf8_arguments.argv();
    using namespace corvane::pxfiles;
    const std::string usage = "usage: PxFiles -f <price file> -r fileReplace -o <MetaStock directory>";
    if (argc == 2 && std::string(argv[1]) == "--version") {
        std::printf("PxFiles (CorvaneSync) %s\n", corvane::kVersion);
        return 0;
    }
    if (argc != 7 || std::string(argv[1]) != "-f" || std::string(argv[3]) != "-r" ||
        std::string(argv[4]) != "fileReplace" || std::string(argv[5]) != "-o" || !*argv[2] || !*argv[6]) {
        std::fprintf(stderr, "PxFiles: %s\n", usage.c_str());
        return 2;
    }
    try {
        const PriceFile prices = read_price_file(argv[2]);
        write_security(argv[6], prices);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "PxFiles: %s\n", e.what());
        return 1;
    }
    return 0;
}
