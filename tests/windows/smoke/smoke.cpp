// Checks, on Windows or under wine, that the cross-built libraries work together: a Qt Widgets window,
// libcurl fetching from a cpp-httplib server on 127.0.0.1, and a libsodium secretbox round trip.
// Prints one line per check and ends with a non-zero status if any of them failed.
#include <httplib.h>

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>
#include <QWidget>

#include <curl/curl.h>
#include <sodium.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

// Each check builds its own fixtures, exercises one library and passes its verdict to report,
// which prints it and counts failures in this global; main turns the count into the exit status.
// The checks run one after another on the main thread and the HTTP listener thread never touches
// the counter, so it needs no lock. Order matters in main: curl_global_init comes before any easy
// handle, and the QApplication must exist before check_window creates a widget.
int failures = 0;

void report(bool ok, const std::string &what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
    // Flushed at once so that the verdicts reached so far still appear if a later check crashes
    // while stdout is buffered.
    std::fflush(stdout);
    if (!ok)
        ++failures;
}

void check_window() {
    QWidget window;
    window.setWindowTitle(QStringLiteral("CorvaneSync smoke"));
    // The window is the parent of both layout and label, so Qt deletes them with it and neither
    // needs a delete.
    auto *layout = new QVBoxLayout(&window);
    auto *label = new QLabel(QStringLiteral("Hello from Windows"), &window);
    layout->addWidget(label);
    window.resize(320, 120);
    window.show();
    // No event loop runs in this program, so the events queued by show() are handled here, before
    // the window is grabbed.
    QApplication::processEvents();
    const QPixmap shot = window.grab();
    report(window.isVisible() && label->isVisible() && !shot.isNull() && shot.width() == 320,
           "Qt " + std::string(qVersion()) + " window on platform " + QApplication::platformName().toStdString() +
               ", grabbed " + std::to_string(shot.width()) + "x" + std::to_string(shot.height()));
}

// libcurl takes any return value other than the byte count as a write error and ends the transfer.
// The size is tested before appending, so the body may reach exactly 1048576 bytes but never
// exceed it.
size_t append_body(char *data, size_t size, size_t count, void *target) {
    auto *body = static_cast<std::string *>(target);
    const size_t bytes = size * count;
    if (body->size() + bytes > 1 << 20)
        return 0; // bounded: anything past 1 MiB aborts the transfer
    body->append(data, bytes);
    return bytes;
}

void check_http() {
    const std::string payload(10000, 'x');
    httplib::Server server;
    server.Get("/hello", [&](const httplib::Request &, httplib::Response &response) {
        response.set_content(payload, "text/plain");
    });
    // The system picks a free port, and binding before the listener thread starts means the port
    // is known when the URL is built.
    const int port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) {
        report(false, "cpp-httplib server could not bind to 127.0.0.1");
        return;
    }
    std::thread listener([&] { server.listen_after_bind(); });
    // This cpp-httplib has no wait_until_ready(); wait, bounded, for the listener to run.
    for (int i = 0; i < 500 && !server.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    std::string body;
    long status = 0;
    CURL *curl = curl_easy_init();
    // Preset to a failure, so that a null handle is reported as FAILED instead of passing as
    // CURLE_OK.
    CURLcode result = CURLE_FAILED_INIT;
    if (curl != nullptr) {
        const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/hello";
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append_body);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
        // Limits the whole transfer to 20 seconds; without it a server that never answers would
        // hang the program.
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
        result = curl_easy_perform(curl);
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_cleanup(curl);
    }
    // stop() makes listen_after_bind return, so it has to come before join(), which would
    // otherwise wait forever. The join also keeps the thread from outliving the server and payload
    // it refers to.
    server.stop();
    listener.join();
    report(result == CURLE_OK && status == 200 && body == payload,
           std::string(curl_version()) + ": GET from cpp-httplib on 127.0.0.1:" + std::to_string(port) +
               " -> " + curl_easy_strerror(result) + ", HTTP " + std::to_string(status) + ", " +
               std::to_string(body.size()) + " bytes");
}

void check_secretbox() {
    // sodium_init returns 1 when the library is already initialised, so only a negative value is a
    // failure.
    if (sodium_init() < 0) {
        report(false, "sodium_init");
        return;
    }
    std::array<unsigned char, crypto_secretbox_KEYBYTES> key{};
    std::array<unsigned char, crypto_secretbox_NONCEBYTES> nonce{};
    crypto_secretbox_keygen(key.data());
    randombytes_buf(nonce.data(), nonce.size());
    const std::string message = "a secret kept on Windows";
    // The box is the message plus its authentication tag: 24 + 16 = 40 bytes here.
    std::string sealed(message.size() + crypto_secretbox_MACBYTES, '\0');
    auto *sealed_bytes = reinterpret_cast<unsigned char *>(sealed.data());
    crypto_secretbox_easy(sealed_bytes, reinterpret_cast<const unsigned char *>(message.data()), message.size(),
                          nonce.data(), key.data());
    std::string opened(message.size(), '\0');
    const bool opens = crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(opened.data()), sealed_bytes,
                                                  sealed.size(), nonce.data(), key.data()) == 0 &&
                       opened == message;
    // Flips one bit of the first byte. crypto_secretbox_easy puts the tag ahead of the ciphertext,
    // so this alters the tag, and opening the box must now fail.
    sealed[0] = static_cast<char>(sealed[0] ^ 1);
    const bool rejects_tampering =
        crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(opened.data()), sealed_bytes, sealed.size(),
                                   nonce.data(), key.data()) != 0;
    report(opens && rejects_tampering, std::string("libsodium ") + sodium_version_string() +
                                           " secretbox: round trip " + (opens ? "equal" : "differs") +
                                           ", altered box " + (rejects_tampering ? "rejected" : "accepted"));
}

} // namespace

int main(int argc, char **argv) {
    if (curl_global_init(CURL_GLOBAL_ALL) != CURLE_OK) {
        std::printf("FAILED: curl_global_init\n");
        return 1;
    }
    QApplication app(argc, argv);
    check_window();
    check_http();
    check_secretbox();
    curl_global_cleanup();
    std::printf("%s\n", failures == 0 ? "smoke: all checks passed" : "smoke: some checks FAILED");
    return failures == 0 ? 0 : 1;
}
