#include "app/clock.h"

#include <cstdio>

namespace murmuro {
namespace {
std::function<std::tm()>& source()
{
    static std::function<std::tm()> s;
    return s;
}
} // namespace

std::tm localNow()
{
    if (source())
        return source()();
    std::time_t now = std::time(nullptr);
    std::tm t {};
    localtime_r(&now, &t);
    return t;
}

void setClockForTesting(std::function<std::tm()> s)
{
    source() = std::move(s);
}

std::string indexTime(const std::tm& t)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d %02d:%02d:%02d", t.tm_mon + 1, t.tm_mday, t.tm_year + 1900,
                  t.tm_hour, t.tm_min, t.tm_sec);
    return buf;
}

std::string logFileDate(const std::tm& t)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02d%02d%04d", t.tm_mon + 1, t.tm_mday, t.tm_year + 1900);
    return buf;
}

std::string sortableTime(const std::tm& t)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                  t.tm_min, t.tm_sec);
    return buf;
}

} // namespace murmuro
