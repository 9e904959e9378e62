#include "app/lifecycle.h"

#include "app/activity_log.h"

#include <cstdio>
#include <cstdlib>

namespace murmuro {
namespace {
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
