// corvanefiles-server: the demo data service. `generate` writes a data set into a directory,
// `advance` adds the next trading day to it, and `serve` serves it on loopback to clients that give
// the login from the environment (CORVANE_DEMO_USER, CORVANE_DEMO_PASSWORD), so that the password
// never appears on a command line.
#include "base/version.h"
#include "platform/environment.h"
#include "tools/corvanefiles-server/data_set.h"
#include "tools/corvanefiles-server/file_server.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>

namespace {

using namespace corvane::demo;

// Printed on standard error, with exit status 2, for too few words, for an unknown command and
// after the message of a std::invalid_argument. An option is read in its command's own loop below,
// so a new one needs an entry both there and here.
const char* const kUsage =
    "usage: corvanefiles-server generate DIR [--issues N] [--since YEAR] [--seed S] [--until YYYYMMDD]\n"
    "       corvanefiles-server advance DIR [--lagging K]\n"
    "       corvanefiles-server serve DIR [--listen ADDR:PORT] [--status PATH=CODE] [--stall PATH=SECONDS]\n"
    "                                     [--cut PATH=BYTES] [--trickle PATH=BYTES_PER_SECOND]\n"
    "                                     [--latency MS] [--silent-after PATH]\n";

// Reads a whole decimal number of zero or more. strtoll leaves `end` at the first character it
// could not use, so "12x" is refused through *end, and a value beyond long long through errno.
long long number(const std::string& text, const char* option) {
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old value would
    // refuse a good number.
    errno = 0;
    long long v = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end || errno || v < 0)
        throw std::invalid_argument(std::string(option) + " needs a number");
    return v;
}

double seconds(const std::string& text, const char* option) {
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    // Written as !(v >= 0) rather than v < 0, so that NaN, which strtod reads from "nan", is
    // refused too.
    if (text.empty() || *end || !(v >= 0))
        throw std::invalid_argument(std::string(option) + " needs seconds");
    return v;
}

// PATH=VALUE
std::pair<std::string, std::string> path_value(const std::string& text, const char* option) {
    // The last '=' splits, so the path may hold one itself: "a=b=5" gives "a=b" and "5". An empty
    // path is refused here, an empty value by number() or seconds() in the caller.
    const std::size_t eq = text.rfind('=');
    if (eq == std::string::npos || eq == 0)
        throw std::invalid_argument(std::string(option) + " needs PATH=VALUE");
    return {text.substr(0, eq), text.substr(eq + 1)};
}

// argv[2] is the directory and the options follow in pairs from argv[3]. Options not given keep
// the defaults of GenerateOptions; of a repeated one the last counts.
int generate(int argc, char** argv) {
    GenerateOptions options;
    for (int i = 3; i < argc; i += 2) {
        // Tested before argv[i + 1] is read: past the last word stands a null pointer, from which
        // no std::string can be made.
        if (i + 1 >= argc) throw std::invalid_argument(std::string(argv[i]) + " needs a value");
        const std::string option = argv[i], value = argv[i + 1];
        if (option == "--issues")
            options.issues = static_cast<int>(number(value, "--issues"));
        else if (option == "--since")
            options.since_year = static_cast<int>(number(value, "--since"));
        else if (option == "--seed")
            options.seed = static_cast<std::uint64_t>(std::strtoull(value.c_str(), nullptr, 10));
        else if (option == "--until")
            options.until_date = static_cast<int>(number(value, "--until"));
        else
            throw std::invalid_argument("unknown option " + option);
    }
    // The steady clock does not follow changes of the system time, so the printed duration cannot
    // jump or become negative.
    const auto start = std::chrono::steady_clock::now();
    generate_data_set(argv[2], options);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("Generated %d issues from %d on in %s/corvanefiles (%.1f s)\n", options.issues,
                options.since_year, argv[2], took);
    return 0;
}

// --lagging K is the one option; another word, or --lagging without its number, gets the same
// refusal. Without it K is 0.
int advance(int argc, char** argv) {
    int lagging = 0;
    for (int i = 3; i < argc; i += 2) {
        if (std::strcmp(argv[i], "--lagging") != 0 || i + 1 >= argc)
            throw std::invalid_argument("unknown option");
        lagging = static_cast<int>(number(argv[i + 1], "--lagging"));
    }
    AdvanceResult result = advance_data_set(argv[2], lagging);
    std::printf("Added %s; %d issues left behind, %d brought up to date whole\n",
                date_text(result.day).c_str(), result.lagging, result.rebuilt);
    return 0;
}

// The PATH=VALUE options are stored under their path, so each may be repeated for different paths,
// and the last value wins for the same one.
int serve(int argc, char** argv) {
    ServeOptions options;
    options.root = argv[2];
    for (int i = 3; i < argc; i += 2) {
        if (i + 1 >= argc) throw std::invalid_argument(std::string(argv[i]) + " needs a value");
        const std::string option = argv[i], value = argv[i + 1];
        if (option == "--listen") {
            // The last colon splits, so an IPv6 address keeps its own: "::1:8080" gives host "::1"
            // and port 8080. An empty port is refused by number().
            const std::size_t colon = value.rfind(':');
            if (colon == std::string::npos) throw std::invalid_argument("--listen needs ADDR:PORT");
            options.host = value.substr(0, colon);
            options.port = static_cast<int>(number(value.substr(colon + 1), "--listen"));
        } else if (option == "--status") {
            auto [path, code] = path_value(value, "--status");
            options.status[path] = static_cast<int>(number(code, "--status"));
        } else if (option == "--stall") {
            auto [path, s] = path_value(value, "--stall");
            options.stall[path] = seconds(s, "--stall");
        } else if (option == "--cut") {
            auto [path, bytes] = path_value(value, "--cut");
            options.cut[path] = static_cast<std::size_t>(number(bytes, "--cut"));
        } else if (option == "--latency") {
            // Milliseconds to seconds: the cast comes before the division, so 250 gives 0.25 and
            // not 0.
            options.latency_seconds = static_cast<double>(number(value, "--latency")) / 1000;
        } else if (option == "--silent-after") {
            options.silent_after = value;
        } else if (option == "--trickle") {
            auto [path, rate] = path_value(value, "--trickle");
            options.trickle[path] = static_cast<std::size_t>(number(rate, "--trickle"));
        } else {
            throw std::invalid_argument("unknown option " + option);
        }
    }
    const char* user = corvane::environment_value("CORVANE_DEMO_USER");
    const char* password = corvane::environment_value("CORVANE_DEMO_PASSWORD");
    // The null tests must come before the pointers are read. A variable that is set but empty
    // counts as missing.
    if (!user || !password || !*user || !*password) {
        std::fprintf(stderr, "corvanefiles-server: set CORVANE_DEMO_USER and CORVANE_DEMO_PASSWORD\n");
        return 2;
    }
    return serve_files(options, user, password);
}

} // namespace

// Exit status: 2 for a command line or login that cannot be used, 1 for work that failed,
// otherwise what the command returns.
int main(int argc, char** argv) {
    // Kept in a local for the whole of main, because argv is taken from it and used to the end.
    corvane::Utf8Arguments utf8_arguments(argc, argv);
    argv = utf8_arguments.argv();
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("corvanefiles-server (CorvaneSync) %s\n", corvane::kVersion);
        return 0;
    }
    // The commands read argv[2] without a test of their own and rely on this one.
    if (argc < 3) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string command = argv[1];
    try {
        if (command == "generate") return generate(argc, argv);
        if (command == "advance") return advance(argc, argv);
        if (command == "serve") return serve(argc, argv);
    } catch (const std::invalid_argument& e) {
        // std::invalid_argument derives from std::exception, so its handler has to stand first;
        // otherwise a mistyped option would end with status 1 and no usage text.
        std::fprintf(stderr, "corvanefiles-server: %s\n%s", e.what(), kUsage);
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "corvanefiles-server: %s\n", e.what());
        return 1;
    }
    std::fputs(kUsage, stderr);
    return 2;
}
