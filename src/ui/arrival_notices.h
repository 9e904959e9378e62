// Which desktop notice tells of which new messages. Messages that arrive together, or within a few
// seconds of each other, share one notice ("5 new messages", the newest subject as its text) instead
// of filling the screen's edge with one each; the notice's action shows the newest. A notice whose
// message is withdrawn is closed. No Qt: the live list feeds it and shows what it decides.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace murmuro {

class ArrivalNotices {
public:
    using Clock = std::chrono::steady_clock;
    // Arrivals this close to the last notice join it.
    static constexpr std::chrono::seconds kTogether{5};

    struct Arrival {
        std::string key;     // the message's node key
        std::string subject; // as the list shows it
    };
    struct Notice {
        int handle = 0;         // the same handle again: the notice takes the place of the one shown
        int count = 0;          // messages it tells of
        std::string newestKey;  // what taking it shows
        std::string title, text;
    };

    explicit ArrivalNotices(std::string programName) : programName_(std::move(programName)) {}

    // New unread messages of one change, newest first: the notice to show (none for no arrival).
    std::optional<Notice> arrived(const std::vector<Arrival>& newestFirst, Clock::time_point now);
    // A message left the list: the handle of the notice to close, when it was that notice's message.
    std::optional<int> withdrawn(const std::string& key);
    // The notice was closed or taken on the desktop: later arrivals get a notice of their own.
    void ended(int handle);

private:
    struct Open {
        int count = 0;
        std::string newestKey;
        Clock::time_point at;
    };
    std::string programName_;
    std::map<int, Open> open_;
    int last_ = 0; // the newest notice's handle, 0 when none may be joined
    int next_ = 1;
};

} // namespace murmuro
