// The data service's HTTP side, run as the real program on 127.0.0.1 and asked with libcurl:
// the login, streaming over one connection, paths that leave the directory, the fault options and
// the request log.
#include "tests/server/data_set_fixture.h"
#include "tools/corvanefiles-server/file_server.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Each Serve test starts its own server process on a tree that the fixture generates once for the
// whole suite, sends requests through a libcurl client and compares the reply with the same file
// read straight from the disk. The server's first output line gives the address to ask, and the
// rest of its output, the request log, can be read only once stop() has ended the process. Because
// the tree is shared, a test that adds a file to it has to take it away again. Two tests need no
// process and call the path mapping and the Accept-Encoding reading directly.
extern char** environ;

namespace corvane::demo {
namespace {

// The one login the child is started with. Client::get repeats both values in its default
// argument, so a change here has to be made there too.
constexpr const char* kUser = "subscriber";
constexpr const char* kPassword = "pa55-word";

// corvanefiles-server serve DIR ... as a child process, its standard output read through a pipe.
class ServerProcess {
  public:
    // Starts the child and returns only after it has announced its address, so a test can send
    // requests at once without waiting or retrying. A child that ends early or prints something
    // else makes the constructor throw with the text it did print.
    ServerProcess(const std::string& dir, const std::vector<std::string>& options) {
        std::vector<std::string> args = {CORVANE_SERVER_PROGRAM, "serve", dir};
        args.insert(args.end(), options.begin(), options.end());
        // argv and envp hold bare pointers into the strings of args and env. Both string vectors
        // must therefore be complete before their pointers are taken and must stay unchanged until
        // posix_spawn returns.
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env = {std::string("CORVANE_DEMO_USER=") + kUser,
                                        std::string("CORVANE_DEMO_PASSWORD=") + kPassword};
        // Variables with the prefix CORVANE_DEMO_, 13 characters long, are dropped from the
        // inherited environment. A login set in the developer's shell would otherwise stand beside
        // the test's own as a second entry of the same name.
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "CORVANE_DEMO_", 13) != 0) env.push_back(*e);
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        int fds[2];
        if (::pipe(fds) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        // The child needs only the writing end, which is now its standard output. The parent in
        // turn closes its copy of that end after the spawn; while the parent held it, the read
        // loop in stop() would never see the end of the output.
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            throw std::runtime_error("cannot start the server");
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        m_out = fds[0];
        // Waits up to 10 s for the first output. An empty string, from a timeout or an early exit,
        // fails the prefix check below just as a wrong line does.
        const std::string first = read_line(10000);
        const std::string prefix = "Listening on 127.0.0.1:";
        if (first.compare(0, prefix.size(), prefix) != 0) throw std::runtime_error("server said: " + first);
        m_address = first.substr(std::string("Listening on ").size());
    }
    // A test that has already called stop() reaches it a second time here, which does nothing more
    // because m_pid is then -1.
    ~ServerProcess() { stop(); }

    const std::string& address() const { return m_address; }
    std::string url(const std::string& path) const { return "http://" + m_address + path; }

    // Ends the server with SIGTERM and returns what it printed after its first line.
    std::string stop() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            // Waiting for the exit before reading means that the log must fit into the pipe's
            // buffer. A test that makes very many requests would otherwise leave the server
            // blocked on its output.
            int status = 0;
            ::waitpid(m_pid, &status, 0);
            // An end by a signal gives -1, so a test that expects 0 also proves that the server
            // handles SIGTERM and leaves in the ordinary way.
            m_exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            m_pid = -1;
            char buffer[4096];
            ssize_t n;
            // With the child gone and the parent's writing end closed, read returns 0 after the
            // last byte. Whatever the pipe still held is kept in m_rest, which later calls return
            // again.
            while ((n = ::read(m_out, buffer, sizeof buffer)) > 0)
                m_rest.append(buffer, static_cast<std::size_t>(n));
            ::close(m_out);
        }
        return m_rest;
    }
    // Holds -1 until stop() has run.
    int exit_status() const { return m_exit_status; }

  private:
    // Reads one byte at a time so that nothing behind the line end is taken from the pipe; those
    // bytes belong to the log that stop() collects. The timeout applies to each byte and not to
    // the line as a whole. On a timeout or at the end of the output the part read so far is
    // returned.
    std::string read_line(int timeout_ms) {
        std::string line;
        char c;
        while (true) {
            pollfd p{m_out, POLLIN, 0};
            if (::poll(&p, 1, timeout_ms) <= 0 || ::read(m_out, &c, 1) != 1) return line;
            if (c == '\n') return line;
            line += c;
        }
    }
    pid_t m_pid = -1;
    int m_out = -1;
    int m_exit_status = -1;
    std::string m_address, m_rest;
};

// What one Client::get saw. A new_connections of 0 means that the request went over a connection
// kept from an earlier one, and a status of 0 means that no answer came.
struct Reply {
    long status = 0;
    std::string body, headers;
    double seconds = 0;
    long new_connections = 0;
    std::size_t wire_bytes = 0; // the body's bytes as they came, before any decoding
};

// Serves for bodies and headers alike, since libcurl hands both over in pieces with the same
// signature. Returning any number other than the bytes received would make libcurl abort the
// transfer.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// One libcurl handle, so that requests may share a connection.
class Client {
  public:
    Client() : m_curl(curl_easy_init()) {}
    ~Client() { curl_easy_cleanup(m_curl); }
    // Asks for coded answers with this Accept-Encoding value; libcurl decodes gzip and deflate.
    void accept_encoding(const char* value) { curl_easy_setopt(m_curl, CURLOPT_ACCEPT_ENCODING, value); }
    // Every option that get() sets is set again on each call, while a value given to
    // accept_encoding() stays on the handle for all later requests. The connection also stays with
    // the handle, so tests that must not share one create a new Client.
    Reply get(const std::string& url, const char* login = "subscriber:pa55-word") {
        Reply reply;
        curl_easy_setopt(m_curl, CURLOPT_URL, url.c_str());
        // Without this libcurl would resolve "/../" and "/./" itself before sending, and the tests
        // on forbidden paths would never put such a path before the server.
        curl_easy_setopt(m_curl, CURLOPT_PATH_AS_IS, 1L);
        curl_easy_setopt(m_curl, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
        curl_easy_setopt(m_curl, CURLOPT_USERPWD, login);
        curl_easy_setopt(m_curl, CURLOPT_TIMEOUT, 30L);
        curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, collect);
        // The targets are locals of this call, so these pointers are good for this transfer only
        // and have to be renewed before the next one.
        curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, &reply.body);
        curl_easy_setopt(m_curl, CURLOPT_HEADERFUNCTION, collect);
        curl_easy_setopt(m_curl, CURLOPT_HEADERDATA, &reply.headers);
        const auto start = std::chrono::steady_clock::now();
        CURLcode code = curl_easy_perform(m_curl);
        reply.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // A failed transfer is reported but does not end the call, so the caller still gets a
        // Reply with whatever arrived.
        EXPECT_EQ(code, CURLE_OK) << url << ": " << curl_easy_strerror(code);
        curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &reply.status);
        curl_easy_getinfo(m_curl, CURLINFO_NUM_CONNECTS, &reply.new_connections);
        curl_off_t wire = 0;
        // Counts the body as received. For a gzip answer this is the coded size, while reply.body
        // holds the decoded text.
        curl_easy_getinfo(m_curl, CURLINFO_SIZE_DOWNLOAD_T, &wire);
        reply.wire_bytes = static_cast<std::size_t>(wire);
        return reply;
    }

  private:
    CURL* m_curl;
};

// Compares without regard to case and only from the start of a line, so the status line cannot
// match. The name may carry the beginning of a value: "WWW-Authenticate: Basic" also matches when
// a realm follows.
bool has_header(const std::string& headers, const std::string& name) {
    std::string lower;
    for (char c : headers)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string wanted;
    for (char c : name)
        wanted += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("\n" + wanted) != std::string::npos;
}

class Serve : public ::testing::Test {
  protected:
    // Runs once before the first Serve test. The global libcurl setup belongs here because it has
    // to be finished before any test starts threads that create handles.
    static void SetUpTestSuite() {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        s_dir = new test::TempDir;
        GenerateOptions options;
        options.issues = 16;
        options.since_year = 2024;
        generate_data_set(s_dir->path() + "/tree", options);
        // Something beside the served tree, and a link from inside the tree to it.
        std::FILE* f = std::fopen((s_dir->path() + "/outside.txt").c_str(), "wb");
        std::fputs("outside the tree\n", f);
        std::fclose(f);
        std::filesystem::create_symlink(s_dir->path() + "/outside.txt",
                                        s_dir->path() + "/tree/corvanefiles/data/link-out.csv");
    }
    static void TearDownTestSuite() { delete s_dir; }
    static std::string tree() { return s_dir->path() + "/tree"; }
    static std::string served(const std::string& path) { return test::slurp(tree() + path); }
    // Static because the suite's set-up and tear-down are static and the tests, each its own
    // fixture object, share the one directory.
    static test::TempDir* s_dir;
};
test::TempDir* Serve::s_dir = nullptr;

TEST_F(Serve, AnswersOnlyTheDemoLogin) {
    ServerProcess server(tree(), {});
    const std::string path = "/corvanefiles/data/Masterfile2.csv";
    struct Case {
        const char* login;
        long status;
    };
    // Only the exact pair is accepted. The refused cases change one half at a time and then leave
    // the password or both halves empty, so that an empty value is not taken as a match.
    const Case cases[] = {{"subscriber:pa55-word", 200},
                          {"subscriber:wrong", 401},
                          {"other:pa55-word", 401},
                          {"subscriber:", 401},
                          {":", 401}};
    for (const Case& c : cases) {
        // A new client for each case keeps an accepted login on one connection from having any
        // bearing on the next case.
        Client client;
        Reply reply = client.get(server.url(path), c.login);
        EXPECT_EQ(reply.status, c.status) << c.login;
        if (c.status == 401) {
            EXPECT_TRUE(has_header(reply.headers, "WWW-Authenticate: Basic")) << reply.headers;
            EXPECT_EQ(reply.body.find("Dow Jones"), std::string::npos);
        } else {
            EXPECT_EQ(reply.body, served(path));
        }
    }
    Client client;
    // Client::get always sends a login, even if an empty one. A plain handle is needed to send a
    // request that has no Authorization header at all.
    CURL* bare = curl_easy_init();
    curl_easy_setopt(bare, CURLOPT_URL, server.url(path).c_str());
    std::string body;
    curl_easy_setopt(bare, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(bare, CURLOPT_WRITEDATA, &body);
    ASSERT_EQ(curl_easy_perform(bare), CURLE_OK);
    long status = 0;
    curl_easy_getinfo(bare, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(bare);
    EXPECT_EQ(status, 401) << "a request without any login";
}

TEST_F(Serve, StreamsFilesFromDiskOverOneKeptConnection) {
    ServerProcess server(tree(), {});
    Client client;
    const char* paths[] = {
        "/corvanefiles/DataUS/SP500Daily-CompositeStats.csv", "/corvanefiles/data/Update-Daily.csv",
        "/corvanefiles/DataAll/DJ30Weekly-CompositeStats.csv", "/corvanefiles/data/CVCSV_System.txt"};
    for (std::size_t i = 0; i < std::size(paths); ++i) {
        Reply reply = client.get(server.url(paths[i]));
        EXPECT_EQ(reply.status, 200) << paths[i];
        // EXPECT_TRUE on the comparison keeps a failure from printing two whole files.
        EXPECT_TRUE(reply.body == served(paths[i])) << paths[i];
        EXPECT_TRUE(has_header(reply.headers, "Content-Length: " + std::to_string(reply.body.size())))
            << paths[i];
        if (i > 0) {
            // The first request has to open the connection. Each later one must find it still
            // usable, which needs every body to end exactly where its Content-Length says.
            EXPECT_EQ(reply.new_connections, 0) << "a new connection for " << paths[i];
        }
    }
    // Makes sure that the set really contains a body of more than 100000 bytes, which reaches the
    // client in many pieces, so that the test does not pass on small files alone.
    EXPECT_GT(served(paths[0]).size(), 100000u);
}

// A kept-alive connection holds one of the server's threads: many connections at once (the
// program's transfers, the benchmarks' curl beside it) are each answered while the others stay busy.
TEST_F(Serve, AnswersManyKeptConnectionsAtOnce) {
    ServerProcess server(tree(), {});
    const std::string url = server.url("/corvanefiles/data/Masterfile2.csv");
    constexpr int kConnections = 32;
    std::atomic<int> answered{0};
    std::vector<std::thread> clients;
    const auto start = std::chrono::steady_clock::now();
    // Each thread writes only its own element and the vector is not resized, so no lock is needed.
    // -1 stands for no answer yet.
    std::vector<double> first_answer(kConnections, -1);
    for (int i = 0; i < kConnections; ++i) {
        clients.emplace_back([&, i] {
            Client client;
            // Each connection stays busy until every one has had an answer, or for 10 s.
            while (std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
                if (client.get(url).status == 200 && first_answer[i] < 0) {
                    first_answer[i] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                    ++answered;
                }
                // Nobody leaves before all 32 have been answered. If the server could hold only 31
                // connections, those 31 would stay busy for the full 10 s and the last one's first
                // answer would come too late for the limit checked below.
                if (answered == kConnections) break;
                // Often enough to keep the connection from idling out, seldom enough that the
                // server's log (read at its end) does not fill its pipe.
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
        });
    }
    for (std::thread& client : clients) client.join();
    for (int i = 0; i < kConnections; ++i) {
        EXPECT_GE(first_answer[i], 0) << "connection " << i;
        EXPECT_LT(first_answer[i], 10) << "connection " << i;
    }
}

TEST_F(Serve, RefusesEveryPathThatLeavesTheDirectoryOrNamesNoFile) {
    ServerProcess server(tree(), {});
    // Percent signs are sent as written, so the server has to judge the path after decoding it.
    // From corvanefiles/data, three steps up lead to outside.txt beside the tree. The link has a
    // harmless name and is found out only by following it, and %00 would end the name early for a
    // C call and so open Masterfile2.csv.
    const char* paths[] = {
        "/../outside.txt",
        "/corvanefiles/../../outside.txt",
        "/corvanefiles/%2e%2e/%2E%2E/outside.txt",
        "/corvanefiles/data/..%2f..%2f..%2foutside.txt",
        "/corvanefiles/data/%5c..%5c..%5c..%5coutside.txt",
        "/corvanefiles/data/link-out.csv",
        "/.corvanefiles-state",
        "/corvanefiles/./data/Masterfile2.csv",
        "/corvanefiles/data",
        "/corvanefiles/data/",
        "/corvanefiles/data/NoSuchFile.csv",
        "/corvanefiles/data/Masterfile2.csv%00.txt",
    };
    for (const char* path : paths) {
        Client client;
        Reply reply = client.get(server.url(path));
        // Either status will do, since what counts is that nothing is served. The two searches
        // below also make sure that no refusal carries the contents along.
        EXPECT_TRUE(reply.status == 403 || reply.status == 404) << path << " answered " << reply.status;
        EXPECT_EQ(reply.body.find("outside the tree"), std::string::npos) << path;
        EXPECT_EQ(reply.body.find("corvanefiles-demo-state"), std::string::npos) << path;
    }
}

TEST(FileForRequest, MapsPlainPathsUnderTheRootOnly) {
    test::TempDir dir;
    std::filesystem::create_directories(dir.path() + "/root/a");
    std::fclose(std::fopen((dir.path() + "/root/a/file.csv").c_str(), "wb"));
    std::fclose(std::fopen((dir.path() + "/secret").c_str(), "wb"));
    // The link's target is relative to root/a, so it leads two steps up to the secret file beside
    // root.
    std::filesystem::create_symlink("../../secret", dir.path() + "/root/a/escape");
    const std::string root = dir.path() + "/root";
    // The function answers with the resolved path. The temporary directory may itself lie behind a
    // link, so the expected result is built from the canonical root.
    const std::string real_root = std::filesystem::canonical(root).string();
    struct Case {
        const char* path;
        bool served;
    };
    // Paths are refused for their form as well as for where they lead: "/a/../a/file.csv" names
    // the served file and is still turned down, as are a doubled slash, a backslash and a name
    // with a leading dot.
    const Case cases[] = {{"/a/file.csv", true},
                          {"a/file.csv", false},
                          {"/a/../a/file.csv", false},
                          {"/a/./file.csv", false},
                          {"/a//file.csv", false},
                          {"/a\\file.csv", false},
                          {"/a/escape", false},
                          {"/../secret", false},
                          {"/a/.hidden", false},
                          {"", false},
                          {"/", false},
                          {"/a/missing.csv", false}};
    for (const Case& c : cases) {
        const std::string file = file_for_request(root, c.path);
        EXPECT_EQ(!file.empty(), c.served) << c.path << " -> " << file;
        if (c.served) {
            EXPECT_EQ(file, real_root + c.path);
        }
    }
    // The length 13 counts the 11 characters of the path, the NUL and the x. Without it the string
    // would end at the NUL and be the valid path from the table.
    EXPECT_TRUE(file_for_request(root, std::string("/a/file.csv\0x", 13)).empty());
}

TEST_F(Serve, FaultOptionsChangeOnlyTheirPaths) {
    const std::string cut_path = "/corvanefiles/data/DJ30Daily-CompositeStats.csv";
    const std::string trickle_path = "/corvanefiles/data/Update-Weekly.csv";
    // The file's own size as bytes per second gives a transfer of about one second, whatever size
    // the generator made it. The lower limit of 0.6 s in the table leaves room for bytes sent
    // ahead.
    const std::size_t trickle_rate = served(trickle_path).size(); // about one second
    ServerProcess server(tree(),
                         {"--status", "/corvanefiles/data/Update-Daily.csv=500", "--status",
                          "Masterfile1.csv=404", "--status", "/corvanefiles/data/CVCSV_System.txt=401",
                          "--stall", "/corvanefiles/data/Masterfile2.csv=1.2", "--cut", cut_path + "=1000",
                          "--trickle", trickle_path + "=" + std::to_string(trickle_rate)});
    struct Case {
        std::string path;
        long status;
        double min_seconds, max_seconds;
    };
    // Each fault has a counterpart that it must not touch, and the times prove it: the stall lasts
    // 1.2 s, so the same name in DataUS must answer within 1 s, and the trickled name in DataUS
    // within 0.5 s.
    const Case cases[] = {
        {"/corvanefiles/data/Update-Daily.csv", 500, 0, 5},
        {"/corvanefiles/DataUS/Update-Daily.csv", 200, 0, 5}, // the same name in another folder
        {"/corvanefiles/DataAll/Masterfile1.csv", 404, 0, 5}, // a file name matches in any folder
        {"/corvanefiles/data/CVCSV_System.txt", 401, 0, 5},   // despite the right login
        {"/corvanefiles/data/Masterfile2.csv", 200, 1.15, 10},
        {"/corvanefiles/DataUS/Masterfile2.csv", 404, 0, 1}, // no such file there
        {trickle_path, 200, 0.6, 10},
        {"/corvanefiles/DataUS/Update-Weekly.csv", 200, 0, 0.5},
    };
    for (const Case& c : cases) {
        Client client;
        Reply reply = client.get(server.url(c.path));
        EXPECT_EQ(reply.status, c.status) << c.path;
        EXPECT_GE(reply.seconds, c.min_seconds) << c.path;
        EXPECT_LE(reply.seconds, c.max_seconds) << c.path;
        if (c.status == 200) {
            EXPECT_TRUE(reply.body == served(c.path)) << c.path;
        }
        if (c.status == 401) {
            EXPECT_TRUE(has_header(reply.headers, "WWW-Authenticate: Basic")) << c.path;
        }
    }

    // The cut body: no length, the connection closed after the first 1000 bytes, so that the
    // client sees a complete answer that is not the whole file.
    Client client;
    // Client::get also expects the transfer to succeed. With a Content-Length of the full file
    // libcurl would report a partial file instead.
    Reply cut = client.get(server.url(cut_path));
    EXPECT_EQ(cut.status, 200);
    EXPECT_EQ(cut.body, served(cut_path).substr(0, 1000));
    EXPECT_LT(cut.seconds, 2.0) << "the cut connection was not closed at once";
    EXPECT_FALSE(has_header(cut.headers, "Content-Length")) << cut.headers;
    EXPECT_TRUE(has_header(cut.headers, "Connection: close")) << cut.headers;
    // Sent through the same client on purpose, since only a handle that had a connection to keep
    // can show that it needed a new one.
    Reply next = client.get(server.url("/corvanefiles/data/Update-Quarterly.csv"));
    EXPECT_EQ(next.status, 200);
    EXPECT_EQ(next.new_connections, 1) << "the cut connection was used again";
}

TEST_F(Serve, LogsOneLinePerRequestWithoutTheLogin) {
    ServerProcess server(tree(), {});
    {
        Client client;
        client.get(server.url("/corvanefiles/data/Masterfile2.csv"));
        client.get(server.url("/corvanefiles/data/Nothing.csv"));
        client.get(server.url("/corvanefiles/data/Update-Daily.csv"), "subscriber:wrong");
    }
    const std::string log = server.stop();
    EXPECT_EQ(server.exit_status(), 0);
    // The last field is the file's size for an answer with 200. The whole log is compared, so an
    // extra line or a changed order fails too.
    const std::string expected = "GET /corvanefiles/data/Masterfile2.csv 200 " +
                                 std::to_string(served("/corvanefiles/data/Masterfile2.csv").size()) +
                                 "\nGET /corvanefiles/data/Nothing.csv 404 14\n"
                                 "GET /corvanefiles/data/Update-Daily.csv 401 27\n";
    EXPECT_EQ(log, expected);
    EXPECT_EQ(log.find(kPassword), std::string::npos);
    // Only the leading characters, which come from the user name and the colon, are searched for.
    // They are the same for the right and the wrong password, so either login would be found.
    EXPECT_EQ(log.find("c3Vic2NyaWJlcj"), std::string::npos); // the login in Base64
}

TEST(AcceptsGzip, ReadsTheCodingsAndTheirWeights) {
    // The coding has to match as a whole name, in any case and with blanks around the semicolon. A
    // weight of zero, written 0 or 0.0, is a refusal, and "gzipped" is another name.
    const std::pair<const char*, bool> cases[] = {
        {"gzip", true},        {"gzip, deflate", true}, {"deflate, gzip;q=0.5", true},
        {"GZIP", true},        {"x-gzip", true},        {"br, gzip ; q=1", true},
        {"", false},           {"deflate", false},      {"gzip;q=0", false},
        {"gzip;q=0.0", false}, {"identity", false},     {"gzipped", false}};
    for (const auto& [value, accepted] : cases)
        EXPECT_EQ(accepts_gzip(value), accepted) << value;
}

TEST_F(Serve, CodesAnswersWithGzipWhenAskedFromACopyThatFollowsTheFile) {
    const std::string path = "/corvanefiles/data/Coded-CompositeStats.csv";
    const std::string file = tree() + path;
    std::string content;
    // The numbers only have to differ and need not be real dates. Each row is 44 bytes, so the
    // file has 88000 bytes of very repetitive text.
    for (int i = 0; i < 2000; ++i)
        content += "D," + std::to_string(20240101 + i) + ",1.5,2.25,3,4,5,6,7,8,9,10,11,12\r\n";
    auto write = [&](const std::string& text) {
        std::FILE* f = std::fopen(file.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    };
    write(content);
    ServerProcess server(tree(), {"--latency", "150", "--cut", "/corvanefiles/data/Update-Daily.csv=100"});
    std::size_t coded_size = 0;
    {
        Client coded;
        coded.accept_encoding("gzip, deflate");
        Reply first = coded.get(server.url(path));
        EXPECT_EQ(first.status, 200);
        EXPECT_TRUE(first.body == content);
        EXPECT_TRUE(has_header(first.headers, "Content-Encoding: gzip")) << first.headers;
        // For 88000 bytes the coded body may take at most 29333, which shows that the answer was
        // really compressed and not merely labelled so.
        EXPECT_LT(first.wire_bytes * 3, content.size()) << "coded " << first.wire_bytes << " bytes";
        EXPECT_GE(first.seconds, 0.15) << "the latency";
        Reply again = coded.get(server.url(path));
        EXPECT_TRUE(again.body == content);
        // The same file must give the same coded bytes when asked for again.
        EXPECT_EQ(again.wire_bytes, first.wire_bytes);
        EXPECT_GE(again.seconds, 0.15) << "the latency on a kept connection";

        // A rewritten file is coded afresh, not answered from the old copy.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::string changed = content + "D,20300101,1,2,3,4,5,6,7,8,9,10,11,12\r\n";
        write(changed);
        Reply after = coded.get(server.url(path));
        EXPECT_TRUE(after.body == changed);

        // Without the request's consent the file goes as it is; the faults send it as they did.
        Client plain;
        Reply uncoded = plain.get(server.url(path));
        EXPECT_TRUE(uncoded.body == changed);
        EXPECT_FALSE(has_header(uncoded.headers, "Content-Encoding")) << uncoded.headers;
        EXPECT_EQ(uncoded.wire_bytes, changed.size());
        // This client still asks for gzip, yet the cut answer must be the first 100 bytes of the
        // file itself and not of a coded copy.
        Reply cut = coded.get(server.url("/corvanefiles/data/Update-Daily.csv"));
        EXPECT_EQ(cut.body, served("/corvanefiles/data/Update-Daily.csv").substr(0, 100));
        EXPECT_FALSE(has_header(cut.headers, "Content-Encoding")) << cut.headers;
        coded_size = first.wire_bytes;
    }
    const std::string log = server.stop();
    // The log has to give the bytes that were sent, so the coded size is expected here and not the
    // length of the content.
    EXPECT_NE(log.find("GET " + path + " 200 " + std::to_string(coded_size) + "\n"), std::string::npos)
        << log;
    // The other tests use the same tree, so the added file must not stay behind.
    std::filesystem::remove(file);
}

} // namespace
} // namespace corvane::demo
