// Local time, replaceable by tests, and the two time formats the program writes.
#pragma once

#include <ctime>
#include <functional>
#include <string>

namespace murmuro {

// The current local time; tests may replace the source.
std::tm localNow();
// A calendar time as local time.
std::tm localTimeOf(std::time_t t);
void setClockForTesting(std::function<std::tm()> source); // empty function: the real clock again

// "MM/dd/yyyy HH:mm:ss" with literal "/" and ":", whatever the locale: the index time format of the
// inbox index file and the reports, and the time stamp of every log line.
std::string indexTime(const std::tm& t);
// "MMddyyyy": the date in the log file's name.
std::string logFileDate(const std::tm& t);
// "yyyyMMddHHmmss": a sortable key of a local time.
std::string sortableTime(const std::tm& t);
// "MMddyyyyHHmmss" followed by the seconds once more without a leading zero (070320241405099 at
// 14:05:09 on 3 July 2024): the stamp in a post-log file's name.
std::string postLogStamp(const std::tm& t);

} // namespace murmuro
