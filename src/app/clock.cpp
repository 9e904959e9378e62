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
    // Every log line asks: the conversion is made once a second (per thread, as lines come from
    // the background post too).
    thread_local std::time_t convertedAt = -1;
    thread_local std::tm converted {};
    const std::time_t now = std::time(nullptr);
    if (now != convertedAt) {
        converted = localTimeOf(now);
        convertedAt = now;
    }
    return converted;
}

std::tm localTimeOf(std::time_t t)
{
    std::tm local {};
#ifdef _WIN32
    localtime_s(&local, &t);
#else
    localtime_r(&t, &local);
#endif
    return local;
}

void setClockForTesting(std::function<std::tm()> s)
{
    source() = std::move(s);
}

namespace {
void put2(char* at, int v)
{
    at[0] = static_cast<char>('0' + (v / 10) % 10);
    at[1] = static_cast<char>('0' + v % 10);
}
} // namespace

std::string indexTime(const std::tm& t)
{
    // Every log line carries one of these: formatted by hand, it costs next to nothing.
    std::string s = "00/00/0000 00:00:00";
    int year = t.tm_year + 1900;
    if (year < 0 || year > 9999) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%02d/%02d/%04d %02d:%02d:%02d", t.tm_mon + 1, t.tm_mday, year, t.tm_hour,
                      t.tm_min, t.tm_sec);
        return buf;
    }
    put2(&s[0], t.tm_mon + 1);
    put2(&s[3], t.tm_mday);
    put2(&s[6], year / 100);
    put2(&s[8], year % 100);
    put2(&s[11], t.tm_hour);
    put2(&s[14], t.tm_min);
    put2(&s[17], t.tm_sec);
    return s;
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

std::string postLogStamp(const std::tm& t)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02d%02d%04d%02d%02d%02d%d", t.tm_mon + 1, t.tm_mday, t.tm_year + 1900, t.tm_hour,
                  t.tm_min, t.tm_sec, t.tm_sec);
    return buf;
}

} // namespace murmuro
