// corvanefiles-server: the demo data service on loopback. It serves generated data sets and
// requires the login given through the environment (CORVANE_DEMO_USER, CORVANE_DEMO_PASSWORD), so
// that the password never appears on a command line.
#include "tools/corvanefiles-server/demo_data.h"

#include <httplib.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
httplib::Server* g_server = nullptr;
void stop(int) {
    if (g_server) g_server->stop();
}
} // namespace

int main(int argc, char** argv) {
    int port = 0;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--port") == 0) port = std::atoi(argv[i + 1]);
    const char* user = std::getenv("CORVANE_DEMO_USER");
    const char* password = std::getenv("CORVANE_DEMO_PASSWORD");
    if (!user || !password || !*user || !*password) {
        std::fprintf(stderr, "corvanefiles-server: set CORVANE_DEMO_USER and CORVANE_DEMO_PASSWORD\n");
        return 2;
    }
    const std::string expected = httplib::make_basic_authentication_header(user, password).second;
    const corvane::demo::DataSet files = corvane::demo::make_demo_data();

    httplib::Server server;
    server.Get(R"(/.*)", [&](const httplib::Request& request, httplib::Response& response) {
        if (request.get_header_value("Authorization") != expected) {
            response.status = 401;
            response.set_header("WWW-Authenticate", "Basic realm=\"corvanefiles\"");
            response.set_content("401 Authorization Required\n", "text/plain");
            return;
        }
        auto file = files.find(request.path);
        if (file == files.end()) {
            response.status = 404;
            response.set_content("404 Not Found\n", "text/plain");
            return;
        }
        response.set_content(file->second, "text/plain");
    });
    int bound = port ? (server.bind_to_port("127.0.0.1", port) ? port : -1) : server.bind_to_any_port("127.0.0.1");
    if (bound <= 0) {
        std::fprintf(stderr, "corvanefiles-server: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    g_server = &server;
    std::signal(SIGTERM, stop);
    std::signal(SIGINT, stop);
    std::printf("Listening on 127.0.0.1:%d\n", bound);
    std::fflush(stdout);
    server.listen_after_bind();
    return 0;
}
