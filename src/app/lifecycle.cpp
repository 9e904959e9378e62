#include "app/lifecycle.h"

#include "app/activity_log.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace murmuro {
namespace {
std::atomic<bool> endWanted{false};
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
