/*
 * Listens on a Unix socket with a path of its own and, when asked to authenticate, runs one thread
 * that polls the listener, the clients and a stop pipe. The constructor starts that thread last,
 * after the socket and the pipe are set up. The destructor writes a byte to the pipe, which ends
 * the loop, and joins the thread before it closes the descriptors the thread polls.
 */
#include "support/silent_bus.h"

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace murmuro::testing {

SilentBus::SilentBus(Answers answers)
{
    // Keeps apart several buses of one process, which share the process id: the first path ends in
    // -1, the second in -2.
    static int made = 0;
    path = (std::filesystem::temp_directory_path() /
            ("silent-bus-" + std::to_string(::getpid()) + "-" + std::to_string(++made)))
               .string();
    ::unlink(path.c_str());
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    std::strncpy(where.sun_path, path.c_str(), sizeof(where.sun_path) - 1);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&where), sizeof(where)) == 0)
        ::listen(fd_, 64);
    address = "unix:path=" + path;
    if (answers == Answers::Authentication && ::pipe2(stop_, O_CLOEXEC) == 0)
        server_ = std::thread([this] { serve(); });
}

SilentBus::~SilentBus()
{
    if (server_.joinable()) {
        char c = 1;
        (void)!::write(stop_[1], &c, 1);
        server_.join();
        ::close(stop_[0]);
        ::close(stop_[1]);
    }
    ::close(fd_);
    ::unlink(path.c_str());
}

// Accepts everyone, answers each authentication line with OK, and keeps every connection open and
// silent until the bus ends.
void SilentBus::serve()
{
    std::map<int, std::string> clients; // what each has said since its last full line
    for (;;) {
        std::vector<pollfd> watched{{stop_[0], POLLIN, 0}, {fd_, POLLIN, 0}};
        for (const auto& [fd, said] : clients)
            watched.push_back({fd, POLLIN, 0});
        if (::poll(watched.data(), watched.size(), -1) < 0)
            continue;
        if (watched[0].revents)
            break;
        if (watched[1].revents & POLLIN) {
            const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0)
                clients[client];
        }
        for (std::size_t i = 2; i < watched.size(); ++i) {
            if (!watched[i].revents)
                continue;
            const int fd = watched[i].fd;
            char buffer[4096];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                ::close(fd);
                clients.erase(fd);
                continue;
            }
            // One recv may bring part of a line or several lines, so the text is gathered per
            // client: "AU" followed by "TH\r\n" is answered once, after the second piece.
            std::string& said = clients[fd];
            said.append(buffer, static_cast<std::size_t>(n));
            std::size_t end;
            while ((end = said.find("\r\n")) != std::string::npos) {
                const std::string line = said.substr(0, end);
                said.erase(0, end + 2);
                // A D-Bus client sends a zero byte ahead of its first line, so the word is
                // searched for rather than expected at position 0.
                if (line.find("AUTH") != std::string::npos) {
                    static const char ok[] = "OK 0123456789abcdef0123456789abcdef\r\n";
                    (void)!::send(fd, ok, sizeof ok - 1, MSG_NOSIGNAL);
                }
            }
            // The binary messages after the handshake need not hold a line end; dropping them
            // bounds the memory a client can take.
            if (said.size() > 65536)
                said.clear();
        }
    }
    for (const auto& [fd, said] : clients)
        ::close(fd);
}

} // namespace murmuro::testing
