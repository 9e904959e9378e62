#include "support/silent_bus.h"

#include <cstring>
#include <filesystem>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace murmuro::testing {

SilentBus::SilentBus()
{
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
}

SilentBus::~SilentBus()
{
    ::close(fd_);
    ::unlink(path.c_str());
}

} // namespace murmuro::testing
