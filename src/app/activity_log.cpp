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
// Lines not yet written: one system call for many lines instead of one for each.
std::string pending;
constexpr std::size_t kFlushAt = 64 * 1024;

void writeOut(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(logFd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // a log that cannot be written loses the lines, never the program
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}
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

void flushActivityLog()
{
    if (logFd >= 0 && !pending.empty())
        writeOut(pending);
    pending.clear();
}

void closeActivityLog()
{
    flushActivityLog();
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
    pending += indexTime(localNow());
    pending += '\t';
    pending += text;
    pending += "\r\n";
    if (pending.size() >= kFlushAt)
        flushActivityLog();
}

} // namespace murmuro
