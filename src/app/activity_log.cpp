#include "app/activity_log.h"

#include "app/clock.h"
#include "app/vb.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/uio.h>
#include <unistd.h>

namespace murmuro {
namespace {
int logFd = -1; // tsLog
} // namespace

void openActivityLog(const std::string& path)
{
    closeActivityLog();
    // Not truncated before the lock is ours: the copy that holds the log keeps its lines.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        throw VbError(errorNumberFromErrno(errno));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int e = errno;
        ::close(fd);
        throw VbError(e == EWOULDBLOCK ? err::PermissionDenied : errorNumberFromErrno(e));
    }
    if (::ftruncate(fd, 0) != 0) {
        int e = errno;
        ::close(fd);
        throw VbError(errorNumberFromErrno(e));
    }
    logFd = fd;
}

void closeActivityLog()
{
    if (logFd >= 0) {
        ::close(logFd);
        logFd = -1;
    }
}

bool activityLogOpen()
{
    return logFd >= 0;
}

void fncWriteLog(std::string_view text)
{
    if (logFd < 0)
        return;
    std::string stamp = indexTime(localNow());
    stamp += '\t';
    static const char kEnd[] = "\r\n";
    iovec parts[3] = {{stamp.data(), stamp.size()},
                      {const_cast<char*>(text.data()), text.size()},
                      {const_cast<char*>(kEnd), 2}};
    std::size_t total = stamp.size() + text.size() + 2;
    iovec* next = parts;
    int count = 3;
    // One system call for the whole line in the normal case; a short write goes on where it stopped.
    while (total > 0) {
        ssize_t n = ::writev(logFd, next, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        total -= static_cast<std::size_t>(n);
        auto left = static_cast<std::size_t>(n);
        while (count > 0 && left >= next->iov_len) {
            left -= next->iov_len;
            ++next;
            --count;
        }
        if (count > 0) {
            next->iov_base = static_cast<char*>(next->iov_base) + left;
            next->iov_len -= left;
        }
    }
}

} // namespace murmuro
