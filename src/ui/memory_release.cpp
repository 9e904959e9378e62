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
    // Memory given back still counts as free to the allocator: only what freed since is new.
    const std::size_t held = platform::freeMemoryHeld();
    const std::size_t change = held > heldAfterRelease_ ? held - heldAfterRelease_ : heldAfterRelease_ - held;
    if (held <= kMostKeptBytes || change <= kMostKeptBytes)
        return false;
    platform::releaseFreeMemory();
    heldAfterRelease_ = platform::freeMemoryHeld();
    return true;
}

} // namespace murmuro
