#include "app/activity_log.h"

#include "app/clock.h"
#include "app/vb.h"
#include "platform/platform.h"

#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <tuple>

namespace murmuro {
namespace {
// Lines are collected and written together (one system call for many lines), by whoever gathers
// 64 KB, at the window's idle moments, and by a writer of their own at most kWriteAfter after a line
// came: so the log names the last step even while the window hangs, and after a kill.
constexpr std::size_t kFlushAt = 64 * 1024;
constexpr std::chrono::milliseconds kWriteAfter{400};

std::mutex logMutex;
std::condition_variable logWake;
platform::FileHandle logFd = -1; // tsLog
std::string pending;
std::thread writer;
bool writerStop = false;

void writeOut(std::string_view bytes)
{
    // A log that cannot be written loses the lines, never the program.
    platform::appendToFile(logFd, bytes);
}

void flushLocked()
{
    if (logFd >= 0 && !pending.empty())
        writeOut(pending);
    pending.clear();
}

void writeEvery()
{
    std::unique_lock lock(logMutex);
    while (!writerStop) {
        logWake.wait(lock, [] { return writerStop || !pending.empty(); });
        if (writerStop)
            break;
        // Lines that come meanwhile join these in one write.
        logWake.wait_for(lock, kWriteAfter, [] { return writerStop; });
        flushLocked();
    }
}

void stopWriter()
{
    {
        std::lock_guard lock(logMutex);
        writerStop = true;
    }
    logWake.notify_all();
    if (writer.joinable())
        writer.join();
    writerStop = false;
}
} // namespace

void openActivityLog(const std::string& path)
{
    closeActivityLog();
    // The copy that holds the day's log keeps it and its lines.
    int error = 0;
    const platform::FileHandle fd = platform::openHeldFile(path, &error);
    if (fd < 0)
        throw VbError(error == EWOULDBLOCK ? err::PermissionDenied : errorNumberFromErrno(error));
    {
        std::lock_guard lock(logMutex);
        logFd = fd;
    }
    // A program that ends without closing the log still has its last lines written, and no writer
    // left running while the process takes itself apart.
    static const bool stopsAtExit = [] { return std::atexit([] { closeActivityLog(); }) == 0; }();
    (void)stopsAtExit;
    writer = std::thread(writeEvery);
}

void flushActivityLog()
{
    std::lock_guard lock(logMutex);
    flushLocked();
}

void closeActivityLog()
{
    // The program's end and the end watchdog may close at the same moment.
    static std::mutex closing;
    std::lock_guard closeLock(closing);
    stopWriter();
    std::lock_guard lock(logMutex);
    flushLocked();
    if (logFd >= 0) {
        platform::closeFile(logFd);
        logFd = -1;
    }
}

bool activityLogOpen()
{
    std::lock_guard lock(logMutex);
    return logFd >= 0;
}

void fncWriteLog(std::string_view text)
{
    // The stamp is formatted once for each second (a start-up writes a hundred thousand lines).
    thread_local std::tm stampedAt {};
    thread_local std::string stamp;
    const std::tm now = localNow();
    const auto second = [](const std::tm& t) {
        return std::tie(t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    };
    if (stamp.empty() || second(now) != second(stampedAt)) {
        stamp = indexTime(now);
        stampedAt = now;
    }
    std::lock_guard lock(logMutex);
    if (logFd < 0)
        return;
    const bool wasEmpty = pending.empty();
    pending += stamp;
    pending += '\t';
    pending += text;
    pending += "\r\n";
    if (pending.size() >= kFlushAt)
        flushLocked();
    else if (wasEmpty)
        logWake.notify_one();
}

std::string withoutPasswords(std::string_view text)
{
    std::string out;
    appendWithoutPasswords(out, text);
    return out;
}

void appendWithoutPasswords(std::string& out, std::string_view text)
{
    std::size_t from = 0;
    for (std::size_t scheme; (scheme = text.find("://", from)) != std::string_view::npos;) {
        const std::size_t userStart = scheme + 3;
        // The authority ends at the first "/", "?", "#" or white space; the credentials at its last "@".
        std::size_t end = userStart;
        while (end < text.size() && text[end] != '/' && text[end] != '?' && text[end] != '#' && text[end] != ' ' &&
               text[end] != '\t' && text[end] != '\r' && text[end] != '\n')
            ++end;
        const std::size_t at = text.substr(userStart, end - userStart).rfind('@');
        const std::size_t colon =
            at == std::string_view::npos ? std::string_view::npos : text.substr(userStart, at).find(':');
        if (colon != std::string_view::npos) {
            out.append(text.substr(from, userStart + colon + 1 - from));
            out += "***";
            from = userStart + at;
        } else {
            out.append(text.substr(from, end - from));
            from = end;
        }
    }
    out.append(text.substr(from));
}

} // namespace murmuro
