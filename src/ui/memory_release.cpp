#include "ui/memory_release.h"

#include "platform/platform.h"

namespace murmuro {

MemoryRelease::MemoryRelease(QObject* parent) : QObject(parent)
{
    timer_.setInterval(kCheckMs);
    timer_.setTimerType(Qt::VeryCoarseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] { check(); });
    timer_.start();
}

bool MemoryRelease::check()
{
    // Memory given back still counts as free to the allocator, so what tells that there is more to
    // give is the resident memory having grown since the last release.
    if (platform::freeMemoryHeld() <= kMostKeptBytes ||
        platform::residentMemory() <= residentAfterRelease_ + kMostKeptBytes)
        return false;
    platform::releaseFreeMemory();
    residentAfterRelease_ = platform::residentMemory();
    return true;
}

} // namespace murmuro
