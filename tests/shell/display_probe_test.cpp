// The display probes decide within their deadline: a display that takes the connection and never
// answers counts as none, as does one that is not there; a socket that accepts counts as a display.
#include "platform/posix/display_probe.h"
#include "tests/support/fixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace corvane {
namespace {

// A listening unix socket that never accepts and never answers. abstract: bound in the abstract
// namespace (as xcb looks for "/tmp/.X11-unix/XN" there first), else at the path. fill_queue: its
// queue of waiting connections is filled, so that a further connect waits until it accepts, which
// it never does.
class SilentSocket {
  public:
    SilentSocket(const std::string& name, bool abstract, bool fill_queue) {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::size_t offset = abstract ? 1 : 0;
        std::memcpy(address.sun_path + offset, name.data(), name.size());
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + name.size());
        m_bound = m_fd >= 0 && ::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
                  ::listen(m_fd, fill_queue ? 0 : 8) == 0;
        for (int i = 0; m_bound && fill_queue && i < 4; ++i) {
            int filler = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (::connect(filler, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
                m_fillers.push_back(filler);
                continue;
            }
            m_full = errno == EAGAIN;
            ::close(filler);
            break;
        }
    }
    ~SilentSocket() {
        for (int fd : m_fillers)
            ::close(fd);
        if (m_fd >= 0) ::close(m_fd);
    }
    bool bound() const { return m_bound; }
    // Whether a waiting connect would block (the queue is full).
    bool queue_full() const { return m_full; }

  private:
    int m_fd = -1;
    bool m_bound = false;
    bool m_full = false;
    std::vector<int> m_fillers;
};

double seconds_for(const std::function<bool()>& probe, bool& answer) {
    const auto start = std::chrono::steady_clock::now();
    answer = probe();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(DisplayProbe, AnXDisplayThatTakesTheConnectionAndNeverAnswersCountsAsNoneWithinItsDeadline) {
    // A display number nobody uses; its abstract socket listens and stays silent.
    int number = 6100 + static_cast<int>(::getpid() % 700);
    std::unique_ptr<SilentSocket> display;
    for (int tries = 0; tries < 50; ++tries, ++number) {
        display = std::make_unique<SilentSocket>("/tmp/.X11-unix/X" + std::to_string(number), true, false);
        if (display->bound()) break;
    }
    ASSERT_TRUE(display->bound());
    bool answers = true;
    const double seconds = seconds_for([&] { return x_display_answers(":" + std::to_string(number)); }, answers);
    EXPECT_FALSE(answers);
    EXPECT_LT(seconds, 4.0);
    EXPECT_GE(seconds, 1.0) << "the silent display was refused before it was waited for";
}

TEST(DisplayProbe, AWaylandSocketAnswersOnlyWhenItTakesTheConnectionInTime) {
    test::TempInstall temp;
    const std::string runtime = temp.root();
    enum class Socket { None, Accepting, FullQueue };
    struct Case {
        const char* what;
        Socket socket;
        bool answers;
    } cases[] = {
        {"no socket at the name", Socket::None, false},
        {"a socket with room in its queue", Socket::Accepting, true},
        {"a socket whose queue is full and that never accepts", Socket::FullQueue, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "wayland-" + std::to_string(n++);
        std::unique_ptr<SilentSocket> socket;
        if (c.socket != Socket::None) {
            socket = std::make_unique<SilentSocket>(runtime + name, false, c.socket == Socket::FullQueue);
            ASSERT_TRUE(socket->bound());
            if (c.socket == Socket::FullQueue) {
                ASSERT_TRUE(socket->queue_full());
            }
        }
        bool answers = !c.answers;
        const double seconds = seconds_for([&] { return wayland_display_answers(name, runtime); }, answers);
        EXPECT_EQ(answers, c.answers);
        EXPECT_LT(seconds, 4.0);
    }
}

} // namespace
} // namespace corvane
