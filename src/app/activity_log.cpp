#include "app/activity_log.h"

#include "app/clock.h"
#include "app/vb.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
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
    std::string line = indexTime(localNow());
    line.reserve(line.size() + text.size() + 3);
    line += '\t';
    line += text;
    line += "\r\n";
    std::size_t done = 0;
    while (done < line.size()) {
        ssize_t n = ::write(logFd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

} // namespace murmuro
