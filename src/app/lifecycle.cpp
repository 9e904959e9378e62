#include "app/lifecycle.h"

#include "app/activity_log.h"

#include <atomic>
#include <chrono>
#include <semaphore.h>
#include <string>
#include <thread>
#include <cstdio>
#include <cstdlib>

namespace murmuro {
namespace {
std::atomic<bool> endWanted{false};
std::atomic<bool> watchdogArmed{false};
std::atomic<void (*)()> beforeForcedEnd{nullptr};
sem_t endSignalled;
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

std::function<void(int)>& endHook()
{
    static std::function<void(int)> hook;
    return hook;
}
} // namespace

void endProcess(int exitCode)
{
    flushActivityLog();
    if (endHook()) {
        endHook()(exitCode);
        throw ApplicationEnded(exitCode);
    }
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

void requestEnd()
{
    endWanted.store(true, std::memory_order_relaxed);
    if (watchdogArmed.load(std::memory_order_relaxed))
        ::sem_post(&endSignalled); // async-signal-safe
}

void armEndWatchdog()
{
    if (watchdogArmed.exchange(true))
        return;
    ::sem_init(&endSignalled, 0, 0);
    std::thread([] {
        while (::sem_wait(&endSignalled) != 0) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kEndGraceMilliseconds));
        // Still here: the window's thread has not come back to its event loop to end.
        if (auto keep = beforeForcedEnd.load())
            keep();
        fncWriteLog("ERR : Ending without the window's orderly end: it was still busy " +
                    std::to_string(kEndGraceMilliseconds) + " ms after the request to end");
        fncWriteLog("MSG : Application Ended");
        closeActivityLog();
        std::_Exit(0);
    }).detach();
}

void setBeforeForcedEnd(void (*keep)())
{
    beforeForcedEnd.store(keep);
}

bool endRequested()
{
    return endWanted.load(std::memory_order_relaxed);
}

void clearEndRequestForTesting()
{
    endWanted.store(false, std::memory_order_relaxed);
}

void setProcessEndForTesting(std::function<void(int)> end)
{
    endHook() = std::move(end);
}

void subEndApplication()
{
    fncWriteLog("MSG : Application Ended");
    closeActivityLog(); // tsLog
    // The file-system object of the original design has no state of its own here.
    endProcess(0);
}

} // namespace murmuro
